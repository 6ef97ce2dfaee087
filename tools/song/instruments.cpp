// The song's nine samples and eight instruments, synthesised from integer
// noise and a sine and an exponential of our own, so the bytes do not depend
// on the C library. All samples are 8-bit and together fill the sample
// budget exactly. The drums are noise and sweeps at rates that keep their
// top; the tonal samples are band-limited waves of several voices whose
// periods all fit the loop a whole number of times, so the loop joins
// without a click while the voices beat against each other inside it.
#include <algorithm>

#include "tools/song/song.h"

namespace song {
namespace {

constexpr double pi = 3.14159265358979323846;

// sin(2 pi x): range reduction to [-0.5, 0.5] turns, then Taylor terms.
double sinTurns(double x) {
  x -= static_cast<double>(static_cast<long long>(x));
  if (x > 0.5) x -= 1.0;
  if (x < -0.5) x += 1.0;
  const double a = 2.0 * pi * x;
  const double a2 = a * a;
  double term = a;
  double sum = a;
  for (int k = 1; k < 12; ++k) {
    term *= -a2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// e^y for y <= 0 in the range the envelopes use.
double expo(double y) {
  const double small = y / 1024.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 10; ++k) {
    term *= small / k;
    sum += term;
  }
  for (int k = 0; k < 10; ++k) sum *= sum;
  return sum;
}

struct Noise {
  uint32_t state;
  // -1..1
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// One-pole high-pass, for noise that keeps only its top.
struct HighPass {
  double a, previousIn = 0, previousOut = 0;
  double operator()(double x) {
    previousOut = a * (previousOut + x - previousIn);
    previousIn = x;
    return previousOut;
  }
};

// A soft knee: loud parts of a drum are rounded, not clipped.
double saturate(double x) { return x / (1.0 + (x < 0 ? -x : x) * 0.5); }

// Rounds the wave's rare peaks where its voices line up, as tape would:
// the same loudness fits under a lower peak.
std::vector<double> tamed(std::vector<double> v, double knee) {
  double power = 0;
  for (double s : v) power += s * s;
  double rms = 0.0, lo = 0.0, hi = power / static_cast<double>(v.size()) + 1.0;
  // The square root by bisection, as the rest of the maths is our own.
  for (int k = 0; k < 60; ++k) {
    rms = (lo + hi) / 2;
    (rms * rms * static_cast<double>(v.size()) > power ? hi : lo) = rms;
  }
  const double limit = knee * rms;
  for (double& s : v) {
    const double a = s < 0 ? -s : s;
    if (a > limit) {
      const double over = (a - limit) / limit;
      const double soft = limit * (1.0 + over / (1.0 + over));
      s = s < 0 ? -soft : soft;
    }
  }
  return v;
}

std::vector<int8_t> quantise(const std::vector<double>& v, double peak) {
  double maxAbs = 1e-9;
  for (double s : v) maxAbs = std::max(maxAbs, s < 0 ? -s : s);
  std::vector<int8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const double s = v[i] / maxAbs * peak;
    long long r = static_cast<long long>(s < 0 ? s - 0.5 : s + 0.5);
    r = std::clamp(r, -128LL, 127LL);
    out[i] = static_cast<int8_t>(r);
  }
  return out;
}

void fadeOut(std::vector<double>& v, size_t out) {
  for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / out;
}

// The rate at C-4 of a sample with relative note `rel`.
double rateOf(int rel) {
  double r = 8363.0;
  for (int k = 0; k < rel; ++k) r *= 1.0594630943592953;
  return r;
}

// The sizes share the budget. The drums that need no top (the kick) and the
// tonal samples that live in the low and middle registers (bass, pads, keys)
// run at half the rate, 32 frames a period at C-4, which leaves bytes for a
// long kick, a long crash and the bright lead's 64-frame periods.
constexpr size_t kickFrames = 3800, snareFrames = 3072, hatFrames = 1424, openHatFrames = 2000;
constexpr size_t crashAttack = 2000, crashLoop = 3496, bassPeriods = 32, padPeriods = 86, leadPeriods = 48,
                 keysAttackPeriods = 16, keysPeriods = 40;
// One period of the bright samples at C-4: 16,726 Hz (relative note +12);
// of the darker ones: 8,363 Hz (relative note 0).
constexpr size_t period = 64, lowPeriod = 32;
static_assert(kickFrames + snareFrames + hatFrames + openHatFrames + crashAttack + crashLoop +
                      period * leadPeriods +
                      lowPeriod * (bassPeriods + padPeriods + keysAttackPeriods + keysPeriods) ==
                  sampleBudget,
              "the samples fill the budget");

// A 0.34 s body, a sine swept from 180 Hz down to 52 Hz and driven into a
// soft knee for the harmonics small speakers carry, and in front a click:
// 6 ms of a 3.4 kHz tone and noise, standing over the body before it
// swells, the attack the ear locks onto. Low rate: the body has no top to
// lose, and the click sits under the rate's limit.
Sample kick() {
  const int rel = 5;
  const double rate = rateOf(rel);
  std::vector<double> v(kickFrames);
  Noise noise{0x5EED1u};
  double phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / rate;
    const double freq = 52.0 + 128.0 * expo(-t / 0.035);
    phase += freq / rate;
    // The body comes in over 8 ms, under the click, and holds its weight
    // for the first tenth of a second.
    const double swell = t < 0.008 ? t / 0.008 : 1.0;
    const double body = 5.5 * swell * sinTurns(phase) * (0.35 * expo(-t / 0.05) + 0.65 * expo(-t / 0.2));
    // The click goes on after the knee, which would round it away under
    // the body.
    const double click =
        0.8 * sinTurns(t * 3400.0) * expo(-t / 0.006) + 0.4 * noise.next() * expo(-t / 0.006);
    v[i] = saturate(body) + click;
  }
  fadeOut(v, 700);
  return {"kick", quantise(v, 127), 0, 0, 64, 128, rel};
}

// Noise with a bright crack over a body that falls from 240 to 190 Hz,
// driven into a soft knee: the crack lasts 0.15 s, the body a little less.
Sample snare() {
  std::vector<double> v(snareFrames);
  const double rate = rateOf(12);
  Noise noise{0x1234567u};
  HighPass bright{0.4};
  double phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / rate;
    const double x = noise.next();
    const double crack = (0.6 * x + 0.8 * bright(x)) * (0.7 * expo(-t / 0.045) + 0.3 * expo(-t / 0.11));
    phase += (190.0 + 50.0 * expo(-t / 0.012)) / rate;
    const double body = 0.75 * sinTurns(phase) * (0.7 * expo(-t / 0.02) + 0.3 * expo(-t / 0.06)) +
                        0.25 * sinTurns(t * 360.0) * expo(-t / 0.018);
    v[i] = saturate(16.0 * (crack + body));
  }
  fadeOut(v, 400);
  return {"snare", quantise(v, 127), 0, 0, 64, 112, 12};
}

Sample hat() {
  std::vector<double> v(hatFrames);
  const double rate = rateOf(17);
  Noise noise{0xBADC0DEu};
  HighPass top{0.3};
  for (size_t i = 0; i < v.size(); ++i) v[i] = saturate(6.0 * top(noise.next())) * expo(-(i / rate) / 0.065);
  fadeOut(v, 150);
  return {"hat", quantise(v, 124), 0, 0, 64, 152, 17};
}

// The same noise left open; the next closed hat on the channel chokes it.
Sample openHat() {
  std::vector<double> v(openHatFrames);
  const double rate = rateOf(12);
  Noise noise{0x0BE11u};
  HighPass top{0.35};
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / rate;
    v[i] = saturate(6.0 * top(noise.next())) * (0.3 * expo(-t / 0.008) + 0.7 * expo(-t / 0.11));
  }
  fadeOut(v, 500);
  return {"open hat", quantise(v, 124), 0, 0, 64, 104, 12};
}

// The attack, then a loop of steady bright noise with three metal partials
// that the instrument's envelope lets die over three seconds. The loop runs
// back and forth: the noise never repeats the way it went, and the turn
// needs no join.
Sample crash() {
  std::vector<double> v(crashAttack + crashLoop);
  const int rel = 14;
  const double rate = rateOf(rel);
  Noise noise{0xC0FFEEu};
  HighPass top{0.5};
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / rate;
    const double metal = sinTurns(t * 3120.0) + 0.7 * sinTurns(t * 4410.0) + 0.5 * sinTurns(t * 5870.0);
    const double level = i < crashAttack ? 0.5 + 0.5 * expo(-t / 0.05) : 0.5;
    v[i] = (top(noise.next()) + 0.1 * metal) * level;
  }
  Sample s{
      "crash", quantise(v, 124), static_cast<uint32_t>(crashAttack), static_cast<uint32_t>(crashLoop), 64, 96,
      rel};
  s.pingPong = true;
  return s;
}

// One layer of a tonal sample: `cycles` periods over the whole sample, at
// `level`, with harmonic h weighted by `weights[h - 1]`.
struct Voice {
  int cycles;
  double level;
};

// `periods` periods of `frames` frames. The voices sound over the whole
// sample; the harmonics above the first `bright` are opened by
// `brightness(x)`, x running 0..1 over the sample, so the tone moves inside
// the loop. A harmonic too high for the rate is left out. With `aligned`
// every voice starts in phase: the note strikes at its loudest.
template <typename Brightness>
std::vector<double> layered(size_t periods, size_t frames, const std::vector<Voice>& voices,
                            const std::vector<double>& weights, size_t bright, Brightness brightness,
                            uint32_t seed, bool aligned = false) {
  const size_t n = periods * frames;
  std::vector<double> v(n);
  Noise noise{seed};
  std::vector<std::vector<double>> phase(voices.size(), std::vector<double>(weights.size()));
  for (auto& voice : phase)
    for (double& p : voice) p = noise.next();
  if (aligned)
    for (auto& voice : phase) voice = phase[0];
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;
    const double open = brightness(x);
    double s = 0;
    for (size_t k = 0; k < voices.size(); ++k)
      for (size_t h = 0; h < weights.size(); ++h)
        if (static_cast<double>(voices[k].cycles) * static_cast<double>(h + 1) <
            0.45 * static_cast<double>(n))
          s += voices[k].level * weights[h] * (h < bright ? 1.0 : open) *
               sinTurns(x * voices[k].cycles * static_cast<double>(h + 1) + phase[k][h]);
    v[i] = s;
  }
  return v;
}

std::vector<double> sawWeights(int harmonics, double slope) {
  std::vector<double> w;
  for (int h = 1; h <= harmonics; ++h) {
    double a = 1.0;
    for (int k = 1; k < h; ++k) a /= slope;
    w.push_back(a / h);
  }
  return w;
}

// A saw whose harmonics fall as h^-0.75 up to the eighth and faster above:
// the lead has bite in the 1-4 kHz the ear follows, without fizz.
std::vector<double> brightWeights(int harmonics) {
  std::vector<double> w;
  double a = 1.0;
  for (int h = 1; h <= harmonics; ++h) {
    w.push_back(a);
    // (h / (h + 1))^p, near enough.
    a *= 1.0 - (h < 8 ? 0.75 : 1.3) / (h + 0.5);
  }
  return w;
}

// Four saws, three a sixth of a semitone apart and one an octave up and
// detuned, their top breathing once over the loop: a string-machine pad with
// the chorus baked in. Half rate: the pads sit low.
Sample pad() {
  const auto v = layered(
      padPeriods, lowPeriod,
      {{padPeriods, 1.0}, {padPeriods + 1, 0.55}, {padPeriods - 1, 0.55}, {2 * padPeriods + 1, 0.22}},
      sawWeights(16, 1.05), 3, [](double x) { return 0.6 + 0.4 * sinTurns(x); }, 0x7AD5u);
  return {"pad", quantise(tamed(v, 1.1), 127), 0, static_cast<uint32_t>(v.size()), 64, 128, 0};
}

// The lead's own voice: a pulse whose width sweeps from a thin eighth to
// nearly square and back once over the loop, the hollow, nasal colour no
// other part has, over a quieter bright saw a third of a semitone up that
// shimmers against it on held notes.
Sample lead() {
  const size_t n = leadPeriods * period;
  std::vector<double> v = layered(
      leadPeriods, period, {{leadPeriods + 1, 0.35}}, brightWeights(22), 22, [](double) { return 1.0; },
      0x1EADu);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;
    const double width = 0.3 + 0.17 * sinTurns(x);
    const double turns = x * leadPeriods;
    double pulse = 0;
    // A pulse is a saw less the same saw `width` of a period later; its
    // harmonics above the tenth fall faster, so it bites without fizz.
    for (int h = 1; h <= 24; ++h) {
      const double weight = (h <= 10 ? 1.0 : 10.0 / h) / h;
      pulse += weight * (sinTurns(h * turns) - sinTurns(h * (turns - width)));
    }
    v[i] += 0.8 * pulse;
  }
  return {"lead", quantise(tamed(v, 1.1), 127), 0, static_cast<uint32_t>(v.size()), 64, 128, 12};
}

// Two saws in phase at the start, so each note strikes, with the second and
// third harmonics left strong to carry the bass above 120 Hz.
Sample bassTone() {
  const auto v = layered(
      bassPeriods, lowPeriod, {{bassPeriods, 1.0}, {bassPeriods + 1, 0.3}}, sawWeights(12, 1.25), 3,
      [](double x) { return 0.8 + 0.2 * sinTurns(2 * x); }, 0xBA55u, true);
  return {"bass", quantise(tamed(v, 1.35), 127), 0, static_cast<uint32_t>(v.size()), 64, 128, 0};
}

// Keys, an FM electric piano: a sine modulated by its own frequency for a
// soft reed, and a second voice a fortieth of a period faster, modulated
// at three times its frequency for glass, beating once over the loop. The
// attack adds a tine, a modulator at 3.5 times the note whose bell-like,
// inharmonic partials ring off over the first periods.
Sample keysTone() {
  const size_t attack = keysAttackPeriods * lowPeriod, loop = keysPeriods * lowPeriod;
  std::vector<double> v(attack + loop);
  for (size_t i = 0; i < v.size(); ++i) {
    // x counts periods from the loop's start, negative in the attack.
    const double x = (static_cast<double>(i) - static_cast<double>(attack)) / lowPeriod;
    const double twin = x * (keysPeriods + 1) / keysPeriods;
    double s = sinTurns(x + 0.14 * sinTurns(x)) + 0.6 * sinTurns(twin + 0.25 + 0.08 * sinTurns(3 * twin));
    if (i < attack) {
      const double fade = 1.0 - static_cast<double>(i) / attack;
      s += 0.7 * fade * fade * sinTurns(x + 0.15 * fade * sinTurns(3.5 * x));
    }
    v[i] = s;
  }
  return {"keys",
          quantise(tamed(v, 2.0), 127),
          static_cast<uint32_t>(attack),
          static_cast<uint32_t>(loop),
          64,
          128,
          0};
}

Instrument named(const char* name, Sample s) {
  Instrument i;
  i.name = name;
  i.samples.push_back(std::move(s));
  return i;
}

}  // namespace

std::vector<Instrument> makeInstruments() {
  std::vector<Instrument> list;
  list.push_back(named("kick", kick()));
  list.push_back(named("snare", snare()));

  Instrument cymbal = named("crash", crash());
  cymbal.volume = {{{0, 64}, {8, 50}, {40, 34}, {110, 18}, {200, 6}, {260, 0}}, -1};
  list.push_back(cymbal);

  Instrument hats = named("hats", hat());
  hats.samples.push_back(openHat());
  hats.keymap[static_cast<size_t>(openHatNote - 1)] = 1;
  list.push_back(hats);

  // A bass that strikes and is felt below 100 Hz.
  Instrument bass = named("bass", bassTone());
  bass.volume = {{{0, 64}, {4, 58}, {30, 50}, {90, 42}}, 3};
  bass.fadeout = 0x600;
  list.push_back(bass);

  Instrument strings = named("haze pad", pad());
  strings.volume = {{{0, 44}, {4, 64}, {80, 56}}, 2};
  strings.fadeout = 0x180;
  strings.vibratoSweep = 80, strings.vibratoDepth = 2, strings.vibratoRate = 4;
  list.push_back(strings);

  Instrument singer = named("lead", lead());
  singer.volume = {{{0, 40}, {2, 64}, {20, 58}, {60, 52}}, 3};
  singer.fadeout = 0x300;
  singer.vibratoSweep = 40, singer.vibratoDepth = 3, singer.vibratoRate = 10;
  list.push_back(singer);

  Instrument keys = named("keys", keysTone());
  keys.volume = {{{0, 64}, {4, 40}, {14, 22}, {40, 10}, {80, 0}}, -1};
  list.push_back(keys);
  return list;
}

}  // namespace song
