// The page around the show: choices, start, console panel, play again.
import { WebHost, screenWidth, screenHeight } from './web_host.js';
import { CrtView } from './crt_view.js';

// The sound cards of the README's table, as DOS users described them.
const devices = {
  gus: { ULTRASND: '240,1,1,5,5' },
  sb16: { BLASTER: 'A220 I5 D1 H5 T6' },
  sbpro: { BLASTER: 'A220 I5 D1 T4' },
  sb20: { BLASTER: 'A220 I5 D1 T3' },
  sb15: { BLASTER: 'A220 I5 D1 T2' },
  sb10: { BLASTER: 'A220 I5 D1 T1' },
  speaker: {},
};

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
for (const [param, select] of [['device', $('device')], ['build', $('build')]]) {
  const value = params.get(param);
  if (value && [...select.options].some((o) => o.value === value)) select.value = value;
}
// ?clock=virtual: every retrace is 1/70 s of show, as in the stored captures.
const virtualClock = params.get('clock') === 'virtual';

const crt = new CrtView({ toggle: $('crt'), canvas: $('crt-screen'), sharp: $('screen'), note: $('crt-note') });

const page = {
  canvas: $('screen'),
  drawn: (screen) => crt.draw(screen),
  run: null,
  text: '',
  print(text, isError) {
    // The console's CR LF pairs are line ends; its NUL bytes show nothing.
    const clean = text.replace(/\r\n/g, '\n').replace(/[\r\0]/g, '');
    const span = document.createElement('span');
    if (isError) span.className = 'error';
    span.textContent = clean;
    $('text').append(span);
    page.text += clean;
  },
  graphics(on) {
    $('poster').hidden = on;
    $('screen').hidden = !on;
    crt.graphics(on);
    if (on) fitCanvas();
  },
  fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('picture').requestFullscreen().catch(() => {});
  },
  exited(code) {
    page.run = null;
    page.exitCode = code;
    document.body.classList.add('ended');
    $('again').hidden = false;
    $('device').disabled = false;
    $('build').disabled = false;
  },
  // Set by whoever watches the frames go by (the page tests).
  onFrame: null,
};
window.orvanePage = page;

// The canvas: the largest whole multiple of 320x200 that the displayed box
// needs, so no emulated pixel is drawn wider than its neighbours.
function fitCanvas() {
  const box = (page.canvas.hidden ? $('picture') : page.canvas).getBoundingClientRect();
  const need = box.height * devicePixelRatio;
  const scale = Math.min(8, Math.max(1, Math.ceil(need / screenHeight)));
  if (page.canvas.width !== screenWidth * scale) {
    page.canvas.width = screenWidth * scale;
    page.canvas.height = screenHeight * scale;
  }
}
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);

async function start() {
  if (page.run) return;
  const build = $('build').value;
  const environment = devices[$('device').value];
  $('start').hidden = true;
  $('again').hidden = true;
  $('device').disabled = true;
  $('build').disabled = true;
  $('text').textContent = '';
  page.text = '';
  page.exitCode = undefined;
  document.body.classList.remove('ended');
  $('picture').focus();
  const host = new WebHost(page, { virtualClock });
  page.run = { host, build };
  const { default: createOrvane } = await import(`./${build}-web.js`);
  await createOrvane({
    host,
    arguments: virtualClock ? ['--virtual-clock'] : [],
    preRun: [(module) => {
      for (const [name, value] of Object.entries(environment)) module.ENV[name] = value;
    }],
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
  });
}

$('start').addEventListener('click', start);
$('again').addEventListener('click', start);
$('fullscreen').addEventListener('click', page.fullscreen);
$('picture').addEventListener('dblclick', page.fullscreen);
