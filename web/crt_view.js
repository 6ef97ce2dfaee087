// The page's crt toggle: while it is on and the picture has room for the
// look, each frame also goes through the shader (crt_filter.js) into a
// canvas of its own, laid over the sharp one at the picture's own size in
// device pixels. With too few pixels, or no WebGL2, the page says so and
// stays sharp. Remembered nowhere, like the program's --filter.
import { CrtFilter, defaultCurvature, minimumWidth, minimumHeight, tooSmallText } from './crt_filter.js';

export class CrtView {
  constructor({ toggle, canvas, sharp, note }) {
    this.toggle = toggle;
    this.canvas = canvas;
    this.sharp = sharp;
    this.note = note;
    this.filter = null;
    this.graphicsOn = false;
    this.lastScreen = null;
    toggle.addEventListener('change', () => {
      if (this.lastScreen) this.draw(this.lastScreen);
      else this.show(false);
    });
  }

  // The 4:3 picture's size in device pixels, as the page displays it.
  pictureSize() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    const w = Math.min(box.width, (box.height * 4) / 3) * devicePixelRatio;
    return { width: Math.round(w), height: Math.round((w * 3) / 4) };
  }

  graphics(on) {
    this.graphicsOn = on;
    if (!on) this.show(false);
  }

  show(crt) {
    this.canvas.hidden = !crt;
    this.sharp.style.visibility = crt ? 'hidden' : '';
  }

  say(text) {
    this.note.textContent = text;
    this.note.hidden = !text;
  }

  // Each frame of the show, after the sharp canvas has it.
  draw(screen) {
    this.lastScreen = screen;
    if (!this.toggle.checked || !this.graphicsOn) {
      this.say('');
      this.show(false);
      return;
    }
    const { width, height } = this.pictureSize();
    if (width < minimumWidth || height < minimumHeight) {
      this.say(`${tooSmallText} (this one is ${width}x${height})`);
      this.show(false);
      return;
    }
    this.filter ??= CrtFilter.create(this.canvas);
    if (!this.filter) {
      this.say('the crt filter needs WebGL2, which this browser has not got');
      this.show(false);
      return;
    }
    this.say('');
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.filter.draw(screen, defaultCurvature);
    this.show(true);
  }
}
