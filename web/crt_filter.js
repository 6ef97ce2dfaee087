// The crt look in the page: WebGL2 shaders doing the arithmetic of
// picture/crt_filter.cpp (the program's reference) once per output pixel.
// The constants below are that file's CrtLook; the page's tests compare this
// picture with the reference's, channel by channel.
//
// Two passes: the halation of the 320x200 frame into a small texture, then
// the picture: scanlines, beam blur, halation, glass and grille, in linear
// light, into the filter's own canvas.
export const look = {
  beamSigma: 0.40,
  lineRadiusDark: 0.55,
  lineRadiusBright: 1.0,
  lineGain: 1.25,
  bloomThreshold: 0.45,
  bloomSigma: 1.6,
  bloomStrength: 0.30,
  curvatureScale: 0.08,
  vignetteScale: 0.12,
  maskDim: 0.70,
};
export const defaultCurvature = 0.5;
export const minimumWidth = 1440;
export const minimumHeight = 1080;
export const tooSmallText =
  'the crt filter needs a picture of at least 1440x1080 to show its lines and mask; sharp until then';

const srcW = 320;
const srcH = 200;

function srgbToLinear(c) {
  return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}

function gaussian(sigma) {
  const radius = Math.ceil(3 * sigma);
  const k = [];
  let sum = 0;
  for (let i = -radius; i <= radius; ++i) {
    const w = Math.exp(-(i * i) / (2 * sigma * sigma));
    k.push(w);
    sum += w;
  }
  return k.map((w) => w / sum);
}

const common = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform highp usampler2D frame;
uniform highp sampler2D levels;  // 256 x 1: the linear light of each 8-bit level
float level(uint v) { return texelFetch(levels, ivec2(int(v), 0), 0).r; }
vec3 decode(ivec2 at) {
  uint p = texelFetch(frame, at, 0).r;
  uint r = p >> 11u, g = (p >> 5u) & 63u, b = p & 31u;
  return vec3(level((r << 3u) | (r >> 2u)), level((g << 2u) | (g >> 4u)), level((b << 3u) | (b >> 2u)));
}
float luminance(vec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
`;

const vertex = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}`;

function halationShader(kx, ky) {
  return `${common}
const int RX = ${(kx.length - 1) / 2};
const int RY = ${(ky.length - 1) / 2};
uniform float kx[${kx.length}];
uniform float ky[${ky.length}];
out vec4 colour;
vec3 bright(ivec2 at) {
  vec3 c = decode(clamp(at, ivec2(0), ivec2(${srcW - 1}, ${srcH - 1})));
  return c * (max(0.0, luminance(c) - ${look.bloomThreshold.toFixed(6)}) / ${(1 - look.bloomThreshold).toFixed(6)});
}
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  vec3 sum = vec3(0.0);
  for (int j = -RY; j <= RY; ++j) {
    vec3 row = vec3(0.0);
    for (int i = -RX; i <= RX; ++i) row += kx[i + RX] * bright(at + ivec2(i, j));
    sum += ky[j + RY] * row;
  }
  colour = vec4(sum, 1.0);
}`;
}

const pictureShader = `${common}
uniform highp sampler2D halation;
uniform ivec2 size;
uniform float curvature;
out vec4 colour;

vec3 halo(int x, int y) { return texelFetch(halation, ivec2(x, y), 0).rgb; }

float lineProfile(float d, float lum) {
  float radius = ${look.lineRadiusDark.toFixed(6)} + ${(look.lineRadiusBright - look.lineRadiusDark).toFixed(6)} * lum;
  float s = d / radius;
  float inside = max(0.0, 1.0 - s * s);
  return inside * inside;
}

// The flat image (scanlines, beam, halation) at output pixel (x, y), y down.
vec3 flatAt(int x, int y) {
  float s = (float(x) + 0.5) * ${srcW}.0 / float(size.x) - 0.5;
  int i0 = int(floor(s));
  float w[4];
  int tap[4];
  float total = 0.0;
  for (int k = 0; k < 4; ++k) {
    float d = s - float(i0 - 1 + k);
    tap[k] = clamp(i0 - 1 + k, 0, ${srcW - 1});
    w[k] = exp(-d * d / ${(2 * look.beamSigma * look.beamSigma).toFixed(6)});
    total += w[k];
  }
  float t = (float(y) + 0.5) * ${2 * srcH}.0 / float(size.y) - 0.5;
  int k0 = int(floor(t));
  float f = t - float(k0);
  vec3 sum = vec3(0.0);
  for (int k = 0; k < 2; ++k) {
    int line = k0 + k;
    float on = line >= 0 && line < ${2 * srcH} ? ${look.lineGain.toFixed(6)} : 0.0;
    int row = clamp(line, 0, ${2 * srcH - 1}) / 2;
    vec3 beam = vec3(0.0);
    for (int j = 0; j < 4; ++j) beam += (w[j] / total) * decode(ivec2(tap[j], row));
    sum += on * lineProfile(k == 0 ? f : 1.0 - f, luminance(beam)) * beam;
  }
  int b0 = clamp(i0, 0, ${srcW - 1}), b1 = clamp(i0 + 1, 0, ${srcW - 1});
  float bw = s - float(i0);
  float sy = (float(y) + 0.5) * ${srcH}.0 / float(size.y) - 0.5;
  int j0 = int(floor(sy));
  int r0 = clamp(j0, 0, ${srcH - 1}), r1 = clamp(j0 + 1, 0, ${srcH - 1});
  float vw = sy - float(j0);
  vec3 top = halo(b0, r0) + bw * (halo(b1, r0) - halo(b0, r0));
  vec3 bottom = halo(b0, r1) + bw * (halo(b1, r1) - halo(b0, r1));
  return sum + ${look.bloomStrength.toFixed(6)} * (top + vw * (bottom - top));
}

vec3 linearToSrgb(vec3 v) {
  vec3 low = v * 12.92;
  vec3 high = 1.055 * pow(v, vec3(1.0 / 2.4)) - 0.055;
  return mix(high, low, lessThanEqual(v, vec3(0.0031308)));
}

void main() {
  int x = int(gl_FragCoord.x);
  int y = size.y - 1 - int(gl_FragCoord.y);
  float c = ${look.curvatureScale.toFixed(6)} * curvature;
  vec3 rgb;
  if (c == 0.0) {
    rgb = flatAt(x, y);
  } else {
    float px = (float(x) + 0.5) / float(size.x) * 2.0 - 1.0;
    float py = (float(y) + 0.5) / float(size.y) * 2.0 - 1.0;
    float r2 = px * px + py * py;
    float q = (1.0 + c * r2) / (1.0 + c);
    float fx = (px * q + 1.0) * 0.5 * float(size.x) - 0.5;
    float fy = (py * q + 1.0) * 0.5 * float(size.y) - 0.5;
    int x0 = int(floor(fx)), y0 = int(floor(fy));
    float ax = fx - float(x0), ay = fy - float(y0);
    rgb = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int sx = x0 + (k & 1), sy = y0 + (k >> 1);
      if (sx < 0 || sx >= size.x || sy < 0 || sy >= size.y) continue;
      float weight = ((k & 1) == 1 ? ax : 1.0 - ax) * ((k >> 1) == 1 ? ay : 1.0 - ay);
      rgb += weight * flatAt(sx, sy);
    }
    rgb *= 1.0 - ${look.vignetteScale.toFixed(6)} * curvature * r2;
  }
  float gain = ${(3 / (1 + 2 * look.maskDim)).toFixed(6)};
  vec3 mask = vec3(${look.maskDim.toFixed(6)});
  mask[x % 3] = 1.0;
  colour = vec4(linearToSrgb(clamp(rgb * mask * gain, 0.0, 1.0)), 1.0);
}`;

function compile(gl, vertexSource, fragmentSource) {
  const program = gl.createProgram();
  for (const [type, source] of [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]]) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
  return program;
}

export class CrtFilter {
  // Null where the browser has no WebGL2.
  static create(canvas) {
    const gl = canvas.getContext('webgl2', { preserveDrawingBuffer: true, antialias: false, alpha: false });
    return gl ? new CrtFilter(gl) : null;
  }

  constructor(gl) {
    this.gl = gl;
    const levels = Float32Array.from({ length: 256 }, (_, i) => srgbToLinear(i / 255));
    const kx = gaussian(look.bloomSigma);
    const ky = gaussian((look.bloomSigma * 5) / 6);
    this.halationProgram = compile(gl, vertex, halationShader(kx, ky));
    this.pictureProgram = compile(gl, vertex, pictureShader);
    for (const program of [this.halationProgram, this.pictureProgram]) {
      gl.useProgram(program);
      gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
      gl.uniform1i(gl.getUniformLocation(program, 'levels'), 2);
    }
    gl.useProgram(this.halationProgram);
    gl.uniform1fv(gl.getUniformLocation(this.halationProgram, 'kx'), Float32Array.from(kx));
    gl.uniform1fv(gl.getUniformLocation(this.halationProgram, 'ky'), Float32Array.from(ky));
    gl.useProgram(this.pictureProgram);
    gl.uniform1i(gl.getUniformLocation(this.pictureProgram, 'halation'), 1);

    this.frame = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.frame);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R16UI, srcW, srcH);
    // Half floats keep the halation's dark end; without them 8 bits do.
    const floats = gl.getExtension('EXT_color_buffer_float');
    this.halation = gl.createTexture();
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, this.halation);
    gl.texStorage2D(gl.TEXTURE_2D, 1, floats ? gl.RGBA16F : gl.RGBA8, srcW, srcH);
    for (const texture of [this.frame, this.halation]) {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    }
    this.levels = gl.createTexture();
    gl.activeTexture(gl.TEXTURE2);
    gl.bindTexture(gl.TEXTURE_2D, this.levels);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R32F, 256, 1);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RED, gl.FLOAT, levels);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    this.framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.halation, 0);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    this.pixels = new Uint16Array(srcW * srcH);
  }

  // The 320x200 RGB565 screen (little-endian bytes) into the whole canvas.
  draw(screen, curvature = defaultCurvature) {
    const gl = this.gl;
    for (let i = 0; i < this.pixels.length; ++i) this.pixels[i] = screen[2 * i] | (screen[2 * i + 1] << 8);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.frame);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, srcW, srcH, gl.RED_INTEGER, gl.UNSIGNED_SHORT, this.pixels);

    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.viewport(0, 0, srcW, srcH);
    gl.useProgram(this.halationProgram);
    gl.drawArrays(gl.TRIANGLES, 0, 3);

    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    const { width, height } = gl.canvas;
    gl.viewport(0, 0, width, height);
    gl.useProgram(this.pictureProgram);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, this.halation);
    gl.uniform2i(gl.getUniformLocation(this.pictureProgram, 'size'), width, height);
    gl.uniform1f(gl.getUniformLocation(this.pictureProgram, 'curvature'), curvature);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  // The canvas's pixels, rows from the top, 4 bytes each (R, G, B, 255).
  readPixels() {
    const gl = this.gl;
    const { width, height } = gl.canvas;
    const bottomUp = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
    const rows = new Uint8Array(bottomUp.length);
    for (let y = 0; y < height; ++y) {
      rows.set(bottomUp.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
    }
    return rows;
  }
}
