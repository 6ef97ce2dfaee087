// Composes the show's soundtrack and writes it as an XM module.
//
// Usage: orvane-make-song OUT.xm
//
// "Slow Orbit Over Haze", D minor, lifting to E minor for its last two
// scenes; 94 beats a minute after a slower opening at speed 12. The song is
// written as one stream of rows that is cut into its 29 patterns, one for each
// order, so that a phrase, a fill or an echo may run across a pattern's end and
// every scene has music of its own. The sections change where the show's
// scenes change, and each of the six flashes is met by a rise (snare
// retriggers, a rising bass) while it brightens and by a full-band hit with a
// crash at its white peak. The row times are computed here as libopenmpt
// renders them at each sound device's rate (a whole number of samples per
// tick), and the tempos are chosen to bring them to the show times.
//
// Samples are synthesised from integer noise and a sine and an exponential of
// our own, so the bytes do not depend on the C library. All samples are 8-bit;
// the tonal ones are whole periods of band-limited waves, so they neither
// alias nor beat, and the drums are noise and sweeps at rates that hold their
// top octave.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "music/xm_names.h"

namespace {

// ---------------------------------------------------------------- maths ---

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

// -------------------------------------------------------------- samples ---

struct Sample {
  std::string name;
  std::vector<int8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;  // 0: not looped
  uint8_t volume = 64;
  uint8_t panning = 128;
  int8_t relativeNote = 12;
};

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

void fadeEdges(std::vector<double>& v, size_t in, size_t out) {
  for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= static_cast<double>(i) / in;
  for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / out;
}

// Sample rates at C-4: relative note +12 plays at twice 8,363 Hz, +17 at
// 22,327 Hz, which keeps a cymbal's noise up to 11 kHz.
constexpr double rate12 = 16726.0;
// The hat instrument plays its open sample on D-4, the closed one elsewhere.
constexpr int openHatNote = 12 * 4 + 2 + 1;
constexpr double rate17 = 22327.0;

// One-pole high-pass state, for noise that keeps only its top.
struct HighPass {
  double a, previousIn = 0, previousOut = 0;
  double operator()(double x) {
    previousOut = a * (previousOut + x - previousIn);
    previousIn = x;
    return previousOut;
  }
};

// A pitch sweep from 170 to 46 Hz under a 0.2 s decay, and at the front a
// 3 ms click of noise and a 2.4 kHz blip, so it is heard on small speakers.
Sample kick() {
  const size_t n = 4000;
  std::vector<double> v(n);
  Noise noise{0x5EED1u};
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate12;
    const double freq = 46.0 + 124.0 * expo(-t / 0.03);
    phase += freq / rate12;
    const double body = sinTurns(phase) * expo(-t / 0.2);
    const double click = (0.55 * noise.next() + 0.5 * sinTurns(t * 2400.0)) * expo(-t / 0.003);
    v[i] = body + click;
  }
  fadeEdges(v, 2, 400);
  return {"kick", quantise(v, 126), 0, 0, 64, 128, 12};
}

// Noise over the full band up to 8.4 kHz, slightly brightened, over two body
// tones: the crack lasts 0.14 s, the body 0.06 s.
Sample snare() {
  const size_t n = 4200;
  std::vector<double> v(n);
  Noise noise{0x1234567u};
  HighPass bright{0.6};
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate12;
    const double x = noise.next();
    const double crack = (0.55 * x + 0.6 * bright(x)) * expo(-t / 0.075);
    v[i] = crack + 0.55 * sinTurns(t * 190.0) * expo(-t / 0.05) + 0.3 * sinTurns(t * 340.0) * expo(-t / 0.03);
  }
  fadeEdges(v, 2, 500);
  return {"snare", quantise(v, 124), 0, 0, 64, 112, 12};
}

Sample hat() {
  const size_t n = 2000;
  std::vector<double> v(n);
  Noise noise{0xBADC0DEu};
  HighPass top{0.35};
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate17;
    v[i] = top(noise.next()) * expo(-t / 0.025);
  }
  fadeEdges(v, 2, 300);
  return {"hat", quantise(v, 120), 0, 0, 64, 168, 17};
}

// The same noise left open for a fifth of a second; the next closed hat on
// the channel chokes it.
Sample openHat() {
  const size_t n = 4500;
  std::vector<double> v(n);
  Noise noise{0x0BE11u};
  HighPass top{0.4};
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate17;
    v[i] = top(noise.next()) * (0.35 * expo(-t / 0.01) + 0.65 * expo(-t / 0.11));
  }
  fadeEdges(v, 2, 1200);
  return {"open hat", quantise(v, 120), 0, 0, 64, 168, 17};
}

// The attack and the first half second are stored; the rest is a loop of the
// steady noise that the instrument's envelope lets die over about 2 s.
Sample crash() {
  const size_t attack = 3000, loop = 7000;
  std::vector<double> v(attack + loop);
  Noise noise{0xC0FFEEu};
  HighPass top{0.55};
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / rate17;
    const double metal = sinTurns(t * 3120.0) + 0.7 * sinTurns(t * 4410.0) + 0.5 * sinTurns(t * 5870.0);
    const double level = i < attack ? 0.5 + 0.5 * expo(-t / 0.03) : 0.5;
    v[i] = (top(noise.next()) + 0.08 * metal) * level;
  }
  // The loop joins its end to its start without a step.
  const size_t blend = 400;
  for (size_t i = 0; i < blend; ++i) {
    const double w = static_cast<double>(i) / blend;
    v[attack + loop - blend + i] = v[attack + loop - blend + i] * (1 - w) + v[attack - blend + i] * w;
  }
  fadeEdges(v, 2, 0);
  return {"crash", quantise(v, 124), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop), 64, 128, 17};
}

// Band-limited tonal samples: `periods` periods of 128 samples (C-4 at
// 33,452 Hz with relative note +24) of the given harmonics; a decaying set of
// extra harmonics over the first `attack` periods, then one steady period as
// the loop. Whole periods and a single pitch: nothing beats.
Sample tonal(const char* name, const std::vector<double>& steady, const std::vector<double>& bite, size_t attack,
             uint8_t volume) {
  const size_t period = 128;
  std::vector<double> v((attack + 1) * period);
  // Scattered phases keep the wave's peak low against its power.
  Noise noise{0x7E57u + static_cast<uint32_t>(steady.size())};
  std::vector<double> phase(steady.size());
  for (double& p : phase) p = noise.next();
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = static_cast<double>(i) / period;
    double s = 0;
    for (size_t h = 0; h < steady.size(); ++h) s += steady[h] * sinTurns(x * (h + 1) + phase[h]);
    if (i < attack * period) {
      const double fade = 1.0 - static_cast<double>(i) / (attack * period);
      for (size_t h = 0; h < bite.size(); ++h) s += bite[h] * fade * fade * sinTurns(x * (h + 1));
    }
    v[i] = s;
  }
  return {name, quantise(v, 127), static_cast<uint32_t>(attack * period), static_cast<uint32_t>(period), volume, 128,
          24};
}

// ---------------------------------------------------------- instruments ---

struct Envelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;
  int sustain = -1;
};

struct Instrument {
  std::string name;
  std::vector<Sample> samples;
  std::array<uint8_t, 96> keymap{};  // the sample of each note
  Envelope volume;
  uint16_t fadeout = 0;
  uint8_t vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

Instrument named(const char* name, Sample s) {
  Instrument i;
  i.name = name;
  i.samples.push_back(std::move(s));
  return i;
}

std::vector<Instrument> makeInstruments() {
  std::vector<Instrument> list;
  list.push_back(named("kick", kick()));
  list.push_back(named("snare", snare()));
  Instrument hats = named("hat", hat());
  hats.samples.push_back(openHat());
  hats.keymap[static_cast<size_t>(openHatNote - 1)] = 1;
  list.push_back(hats);

  // A round fundamental under strong second to sixth harmonics: the line
  // still reads where a speaker gives nothing below 100 Hz.
  Instrument bass = named("bass", tonal("bass", {1.0, 0.7, 0.5, 0.38, 0.3, 0.2, 0.12, 0.08},
                                {0, 0, 0.3, 0.3, 0.25, 0.25, 0.2, 0.2, 0.15, 0.12, 0.1, 0.08}, 12, 64));
  bass.volume = {{{0, 64}, {8, 52}, {40, 40}, {80, 34}}, 3};
  bass.fadeout = 0x400;
  list.push_back(bass);

  // Soft odd-and-even spectrum; a slow autovibrato (about 1.2 Hz at the
  // main tempo) gives it life without a tremolo.
  Instrument pad = named("haze pad", tonal("pad", {1.0, 0.5, 0.35, 0.2, 0.16, 0.1, 0.07, 0.05, 0.03}, {}, 0, 64));
  pad.volume = {{{0, 0}, {30, 64}, {90, 60}}, 2};
  pad.fadeout = 0x100;
  pad.vibratoSweep = 80, pad.vibratoDepth = 2, pad.vibratoRate = 4;
  list.push_back(pad);

  // A band-limited saw with its octave lowered: bright, singing, and a
  // delayed vibrato that comes in on held notes. Three registers, each with
  // as many harmonics as stay under 12 kHz at its highest note, so the
  // highest notes do not alias.
  // delayed vibrato that comes in on held notes.
  const auto saw = [](int harmonics) {
    std::vector<double> list;
    for (int h = 1; h <= harmonics; ++h) list.push_back((h == 2 ? 0.6 : 1.0) / h);
    return list;
  };
  Instrument lead = named("lead", tonal("lead low", saw(24), {}, 0, 64));
  lead.samples.push_back(tonal("lead middle", saw(12), {}, 0, 64));
  lead.samples.push_back(tonal("lead high", saw(7), {}, 0, 64));
  for (int k = 60; k < 96; ++k) lead.keymap[static_cast<size_t>(k)] = k < 72 ? 1 : 2;  // from C-5, from C-6
  lead.volume = {{{0, 48}, {2, 64}, {20, 60}, {60, 56}}, 3};
  lead.fadeout = 0x300;
  lead.vibratoSweep = 40, lead.vibratoDepth = 3, lead.vibratoRate = 10;
  list.push_back(lead);

  Instrument pluck = named("pluck", tonal("pluck", {1.0, 0.3, 0.1}, {0, 0.6, 0.5, 0.4, 0.3, 0.25, 0.2, 0.15}, 6, 64));
  pluck.volume = {{{0, 64}, {4, 36}, {12, 16}, {30, 4}, {50, 0}}, -1};
  list.push_back(pluck);

  Instrument cymbal = named("crash", crash());
  cymbal.volume = {{{0, 64}, {6, 44}, {30, 24}, {80, 10}, {150, 2}, {180, 0}}, -1};
  list.push_back(cymbal);
  return list;
}

enum Ins : uint8_t { insKick = 1, insSnare, insHat, insBass, insPad, insLead, insPluck, insCrash };

// ------------------------------------------------------------ the grid ---

constexpr int channels = 8;
constexpr int rows = 64;
constexpr int orderCount = 29;
constexpr int totalRows = orderCount * rows;
enum Channel { chKick, chSnare, chHat, chBass, chPadA, chPadB, chArp, chLead };

struct Cell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

constexpr uint8_t keyOff = 97;
enum Fx : uint8_t {
  fxArpeggio = 0x0,
  fxPortaUp = 0x1,
  fxTonePorta = 0x3,
  fxVibrato = 0x4,
  fxPan = 0x8,
  fxVolSlide = 0xA,
  fxTempo = 0xF,
  fxExtended = 0xE,
  fxPanSlide = 0x19,
  fxRetrig = 0x1B,
};
constexpr uint8_t fineVolUp = 0xA0, fineVolDown = 0xB0, noteDelay = 0xD0;  // with fxExtended

// The whole song as one stream of rows; pattern p is rows 64p..64p+63.
struct Song {
  std::vector<std::array<Cell, channels>> grid = std::vector<std::array<Cell, channels>>(totalRows);
  bool inRange(int g) const { return g >= 0 && g < totalRows; }
  void note(int g, int ch, int n, uint8_t ins, int volume) {
    if (!inRange(g)) return;
    Cell& c = grid[static_cast<size_t>(g)][static_cast<size_t>(ch)];
    c.note = static_cast<uint8_t>(n);
    c.instrument = ins;
    c.volume = static_cast<uint8_t>(0x10 + std::clamp(static_cast<int>(volume * mix[ins] + 0.5), 0, 64));
  }
  // The balance of the parts, over the levels the score writes: the bass
  // and kick under the melody, the pads and plucks forward.
  static constexpr double mix[9] = {1.0, 0.8, 0.95, 1.2, 0.95, 1.0, 1.3, 1.35, 1.0};
  void off(int g, int ch) {
    if (!inRange(g)) return;
    Cell& c = grid[static_cast<size_t>(g)][static_cast<size_t>(ch)];
    c = Cell{};
    c.note = keyOff;
  }
  void clear(int g, int ch) {
    if (inRange(g)) grid[static_cast<size_t>(g)][static_cast<size_t>(ch)] = Cell{};
  }
  void fx(int g, int ch, uint8_t effect, uint8_t param) {
    if (!inRange(g)) return;
    Cell& c = grid[static_cast<size_t>(g)][static_cast<size_t>(ch)];
    c.effect = effect;
    c.param = param;
  }
  bool hasFx(int g, int ch) const {
    const Cell& c = grid[static_cast<size_t>(g)][static_cast<size_t>(ch)];
    return c.effect || c.param;
  }
  bool hasNote(int g, int ch) const { return inRange(g) && grid[static_cast<size_t>(g)][static_cast<size_t>(ch)].note; }
};

// Note names to XM note bytes (C-4 = 49).
int note(const std::string& text) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int semis = base[text[0] - 'A'];
  size_t i = 1;
  if (text[i] == '#') ++semis, ++i;
  if (text[i] == 'b') --semis, ++i;
  const int octave = text[i] - '0';
  return 12 * octave + semis + 1;
}

// ------------------------------------------------------------ harmony ---

struct Chord {
  int root;  // pitch class, C = 0
  bool minor;
  int third() const { return (root + (minor ? 3 : 4)) % 12; }
  int fifth() const { return (root + 7) % 12; }
};

Chord chord(const std::string& name) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
  int pc = base[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') ++pc, ++i;
  if (i < name.size() && name[i] == 'b') --pc, ++i;
  return {(pc + 12) % 12, i < name.size() && name[i] == 'm'};
}

// The note of pitch class `pc` nearest to `target`.
int nearest(int pc, int target) {
  int best = 0;
  for (int n = 1; n < 97; ++n)
    if ((n - 1) % 12 == pc && (best == 0 || std::abs(n - target) < std::abs(best - target))) best = n;
  return best;
}

int bassRoot(const Chord& c) { return 12 * 2 + c.root + 1 - (c.root >= 6 ? 12 : 0); }

// ------------------------------------------------------------- playing ---

// One bar of the arrangement: where it starts, how long a sixteenth is, and
// what each part does in it.
struct Bar {
  int start = 0;
  int step = 2;     // rows per sixteenth
  Chord harmony{2, true};
  int drums = 0;    // 0 none, 1 hats, 2 half-time, 3 groove, 4 drive
  int fill = 0;     // 0 none, 1 sixteenth snares, 2 retriggered build
  int bass = 0;     // 0 none, 1 held, 2 eighths, 3 syncopated
  int arp = 0;      // 0 none, 1 eighths, 2 sixteenths, 3 arpeggio effect
  int pad = 0;      // pad volume, 0 none
  double drive = 1; // drum, bass and arpeggio level
  bool answer = false;     // the second bar of a pair: the drums vary
  bool drift = false;      // the first pad voice keeps the panning it slides to
  Chord next{-1, false};   // the chord the next bar brings, if any
};

struct Player {
  Song& song;
  std::vector<int> crashRows;  // bars whose second pad voice gives way to a crash
  static constexpr int padACentre = 56, padBCentre = 62;  // G#4 and C#5
  int padA = padACentre, padB = padBCentre;  // voice leading of the two pad voices
  bool padBSounding = false;
  Chord lastPad{-1, false};

  void drums(const Bar& b) {
    const auto v = [&](int level) { return static_cast<int>(level * b.drive + 0.5); };
    for (int s = 0; s < 16; ++s) {
      const int g = b.start + s * b.step;
      const bool filling = (b.fill == 1 && s >= 12) || (b.fill == 2 && s >= 8);
      switch (b.drums) {
        case 1:
          if (s % 4 == 2) song.note(g, chHat, note("C4"), insHat, v(34));
          break;
        case 2:
          if (s == 0) song.note(g, chKick, note("C4"), insKick, v(60));
          if (s == 10) song.note(g, chKick, note("C4"), insKick, v(44));
          if (s == 8 && !filling) song.note(g, chSnare, note("C4"), insSnare, v(56));
          if (s % 2 == 0) song.note(g, chHat, note("C4"), insHat, v(s % 4 == 2 ? 44 : 28));
          break;
        case 3:
        case 4: {
          const bool drive = b.drums == 4;
          const bool kickHere = drive ? (s % 4 == 0 || s == (b.answer ? 11 : 14))
                                      : (b.answer ? (s == 0 || s == 3 || s == 8 || s == 10) : (s == 0 || s == 6 || s == 10));
          if (kickHere) song.note(g, chKick, note("C4"), insKick, v(s == 0 ? 64 : 54));
          if ((s == 4 || s == 12) && !filling) song.note(g, chSnare, note("C4"), insSnare, v(64));
          if (s == 7 && !filling) {
            song.note(g, chSnare, note("C4"), insSnare, v(16));
            song.fx(g, chSnare, fxExtended, noteDelay | 3);
          }
          if (s == 15 && !filling) song.note(g, chSnare, note("C4"), insSnare, v(drive ? 26 : 14));
          const int hat = s % 4 == 2 ? 56 : (s % 2 == 0 ? 40 : 26);
          // Open hats on the offbeats of two and four; the sixteenth after
          // one is left out so that it rings.
          const bool open = drive ? (s == 6 || s == 14) : (b.answer && s == 14);
          const bool choked = drive ? (s == 7 || s == 15) : (b.answer && s == 15);
          if (open) song.note(g, chHat, openHatNote, insHat, v(42));
          else if (!choked) song.note(g, chHat, note("C4"), insHat, v(drive ? hat + 6 : hat));
          // The odd sixteenths come a tick late: a light swing.
          if (s % 2 == 1 && b.step == 2 && !choked) song.fx(g, chHat, fxExtended, noteDelay | 1);
          break;
        }
        default:
          break;
      }
      if (b.fill == 1 && s >= 12) song.note(g, chSnare, note("C4"), insSnare, v(30 + 6 * (s - 12)));
      if (b.fill == 2 && s >= 8) {
        song.note(g, chSnare, note("C4"), insSnare, v(24 + 5 * (s - 8)));
        if (s >= 12) song.fx(g, chSnare, fxRetrig, static_cast<uint8_t>(s >= 14 ? 0x02 : 0x03));
      }
    }
  }

  void bass(const Bar& b) {
    const int r = bassRoot(b.harmony);
    const auto v = [&](int level) { return static_cast<int>(level * b.drive + 0.5); };
    const auto at = [&](int s, int n, int level) { song.note(b.start + s * b.step, chBass, n, insBass, v(level)); };
    switch (b.bass) {
      case 1:
        at(0, r, 52);
        break;
      case 2: {
        static const int shape[8] = {0, 0, 12, 0, 7, 0, 12, 0};
        for (int e = 0; e < 8; ++e) at(2 * e, r + shape[e], e % 2 == 0 ? 48 : 36);
        break;
      }
      case 3:
        at(0, r, 50), at(3, r, 38), at(6, r + 12, 42), at(8, r, 46), at(11, r + 7, 38);
        if (b.next.root >= 0 && b.next.root != b.harmony.root) {
          // Glide into the next bar's root.
          const int g = b.start + 14 * b.step;
          at(14, bassRoot(b.next), 42);
          song.fx(g, chBass, fxTonePorta, 0x18);
          song.fx(g + 1, chBass, fxTonePorta, 0x00);
        } else {
          at(14, r + 12, 42);
        }
        break;
      default:
        break;
    }
  }

  void pads(const Bar& b) {
    if (b.pad == 0) {
      if (lastPad.root >= 0) song.off(b.start, chPadA), song.off(b.start, chPadB);
      lastPad = {-1, false};
      padBSounding = false;
      return;
    }
    const bool changed = lastPad.root != b.harmony.root || lastPad.minor != b.harmony.minor;
    if (changed) {
      // Near the last note, but pulled to the middle so the voices never drift.
      padA = nearest(b.harmony.third(), (padA + padACentre) / 2);
      if (b.drift && lastPad.root >= 0) {
        // Without an instrument the note keeps the voice's panning.
        song.note(b.start, chPadA, padA, 0, b.pad);
      } else {
        song.note(b.start, chPadA, padA, insPad, b.pad);
        song.fx(b.start, chPadA, fxPan, 0x30);
      }
    }
    if (std::find(crashRows.begin(), crashRows.end(), b.start) != crashRows.end()) {
      padBSounding = false;
    } else if (changed || !padBSounding) {
      padB = nearest(b.harmony.fifth(), (padB + padBCentre) / 2);
      // The second voice speaks a beat later when the chord changes.
      const int g = b.start + (changed ? 4 * b.step : 0);
      song.note(g, chPadB, padB, insPad, b.pad - 2);
      song.fx(g, chPadB, fxPan, 0xD0);
      padBSounding = true;
    }
    lastPad = b.harmony;
  }

  void arp(const Bar& b) {
    const Chord& c = b.harmony;
    const int tones[4] = {nearest(c.root, 62), nearest(c.third(), 65), nearest(c.fifth(), 69), nearest(c.root, 74)};
    const auto v = [&](int level) { return static_cast<int>(level * b.drive + 0.5); };
    const auto at = [&](int s, int n, int level, bool left) {
      const int g = b.start + s * b.step;
      song.note(g, chArp, n, insPluck, v(level));
      song.fx(g, chArp, fxPan, left ? 0x28 : 0xD8);
    };
    if (b.arp == 1)
      for (int e = 0; e < 8; ++e) at(2 * e, tones[e % 4], e % 4 == 0 ? 46 : 36, e % 2 == 0);
    if (b.arp == 2) {
      static const int order[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 2, 1, 3, 2, 1, 3, 2};
      for (int s = 0; s < 16; ++s) at(s, tones[order[s]] + (s >= 8 && order[s] == 0 ? 12 : 0), s % 4 == 0 ? 44 : 32, s % 2 == 0);
    }
    if (b.arp == 3) {
      // Tracker arpeggios: one note a beat, the chord spun by the effect.
      const uint8_t spin = c.minor ? 0x37 : 0x47;
      for (int q = 0; q < 4; ++q) {
        const int g = b.start + 4 * q * b.step;
        song.note(g, chArp, tones[q % 2 == 0 ? 0 : 3], insPluck, v(q == 0 ? 44 : 34));
        for (int k = 0; k < 4 * b.step; ++k) song.fx(g + k, chArp, fxArpeggio, spin);
      }
    }
  }

  void play(const Bar& b) {
    drums(b);
    bass(b);
    pads(b);
    arp(b);
  }

  // A crash on the second pad voice, which the next bar brings back.
  void crash(int g, int volume) {
    song.note(g, chPadB, note("C4"), insCrash, volume);
    song.fx(g, chPadB, fxPan, 0xA0);
    padBSounding = false;
  }

  // Full band on one row: crash, kick, snare and the bass on the root.
  void hit(int g, const Chord& c) {
    crash(g, 60);
    song.note(g, chKick, note("C4"), insKick, 60);
    song.note(g, chSnare, note("C4"), insSnare, 56);
    song.note(g, chBass, bassRoot(c), insBass, 56);
    song.clear(g, chHat);
  }

  // The rows before a hit, as the flash rises: snare retriggered faster and
  // louder, the bass sliding up an octave, the hats held back.
  void rise(int hitRow, int length, const Chord& from) {
    for (int k = 0; k < length; ++k) {
      const int g = hitRow - length + k;
      song.note(g, chSnare, note("C4"), insSnare, 30 + 30 * k / std::max(1, length - 1));
      song.fx(g, chSnare, fxRetrig, static_cast<uint8_t>(k * 2 < length ? 0x03 : 0x02));
      song.clear(g, chHat);
      song.clear(g, chKick);
      if (k == 0) song.note(g, chBass, bassRoot(from), insBass, 50);
      else if (song.grid[static_cast<size_t>(g)][chBass].note) song.clear(g, chBass);
      song.fx(g, chBass, fxPortaUp, 0x08);
    }
  }

  // A melody as "NOTE.steps" tokens ("r" rests, "~" glides in); held notes
  // get vibrato after their first beat. With `echo`, the spare arpeggio
  // channel repeats it `echo` rows later, softer and on the other side.
  void melody(int g0, int step, const std::string& text, int transpose, int volume, int echo = 0) {
    int at = g0;
    size_t pos = 0;
    while (pos < text.size()) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '|')) ++pos;
      if (pos >= text.size()) break;
      size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      std::string token = text.substr(pos, end - pos);
      pos = end;
      const bool glide = token[0] == '~';
      if (glide) token = token.substr(1);
      const size_t dot = token.find('.');
      const int length = std::atoi(token.c_str() + dot + 1) * step;
      if (token[0] == 'r') {
        song.off(at, chLead);
        if (echo) song.off(at + echo, chArp);
      } else {
        const int n = note(token.substr(0, dot)) + transpose;
        song.note(at, chLead, n, insLead, volume);
        song.fx(at, chLead, glide ? fxTonePorta : fxPan, glide ? 0x20 : 0xA8);
        if (glide) song.fx(at + 1, chLead, fxTonePorta, 0x00);
        for (int r = 4 * step; r < length; ++r) song.fx(at + r, chLead, fxVibrato, r < 6 * step ? 0x23 : 0x34);
        if (echo) {
          song.note(at + echo, chArp, n, insLead, volume * 2 / 5);
          song.fx(at + echo, chArp, fxPan, 0x30);
        }
      }
      at += length;
    }
  }
};

// ------------------------------------------------------------ the score ---

constexpr int introRows = 3 * rows;
// Bar k of the main part (orders 3..25) and bar f of the finale, whose bars
// begin five rows into order 26: the rise into the fourth flash comes first.
constexpr int mainBar(int k) { return introRows + 32 * k; }
constexpr int finaleStart = 26 * rows + 5;
constexpr int finaleBar(int f) { return finaleStart + 32 * f; }

// Where the six flashes peak: the first bars of orders 15, 16 and 17, and the
// fifth row of orders 26, 27 and 28.
struct Hit {
  int order, row;
};
constexpr std::array<Hit, 6> flashHits = {{{15, 0}, {16, 0}, {17, 0}, {26, 5}, {27, 5}, {28, 5}}};
constexpr int riseRows = 5;

const std::string themeA = "A4.6 D5.2 C5.4 A4.4 | Bb4.4 A4.2 F4.6 D4.4 | C5.6 F5.2 E5.4 C5.4 | D5.4 C5.2 G4.6 E4.4";
const std::string themeATurn = "A4.6 D5.2 C5.4 A4.4 | Bb4.4 A4.2 F4.6 D4.4 | ~Bb4.6 D5.2 G5.4 F5.4 | E5.8 C#5.4 A4.4";
const std::string themeB = "D5.4 G5.4 F5.2 D5.2 Bb4.4 | A4.8 F4.4 A4.4 | D5.4 F5.4 Bb5.4 A5.2 G5.2 | A5.10 G5.2 F5.2 E5.2";

Song compose() {
  Song song;
  Player play{song, {mainBar(0), mainBar(8), mainBar(22), mainBar(24), mainBar(26), mainBar(28), mainBar(38),
                     mainBar(42), finaleBar(0), finaleBar(2)}};
  const auto chords = [](std::initializer_list<const char*> names) {
    std::vector<Chord> list;
    for (const char* n : names) list.push_back(chord(n));
    return list;
  };
  // A run of main bars with one arrangement.
  const auto run = [&](int first, const std::vector<Chord>& harmony, Bar style) {
    for (size_t i = 0; i < harmony.size(); ++i) {
      Bar b = style;
      b.start = mainBar(first + static_cast<int>(i));
      b.harmony = harmony[i];
      b.answer = i % 2 == 1;
      if (i + 1 < harmony.size()) b.fill = 0, b.next = harmony[i + 1];
      play.play(b);
    }
  };

  // Opening, speed 12, a sixteenth a row: the haze swells in, a distant
  // fragment of the theme with its echo, then the pulse gathers.
  {
    const auto harmony = chords({"Dm", "Dm", "Bb", "Bb", "F", "F", "C", "C", "Dm", "Bb", "Gm", "A"});
    for (int i = 0; i < 12; ++i) {
      Bar b;
      b.start = 16 * i;
      b.step = 1;
      b.harmony = harmony[static_cast<size_t>(i)];
      b.pad = i < 2 ? 12 : 32;
      b.bass = i >= 4 ? 1 : 0;
      b.arp = i >= 6 ? 3 : 0;
      b.drums = i >= 10 ? 2 : (i >= 8 ? 1 : 0);
      b.drive = 0.7 + 0.03 * i;
      play.play(b);
    }
    // The pads swell from almost nothing over the first two bars.
    for (int r = 1; r < 32; ++r) {
      song.fx(r, chPadA, fxExtended, fineVolUp | 1);
      song.fx(r + 4, chPadB, fxExtended, fineVolUp | 1);
    }
    play.melody(32, 1, "r.4 A4.6 D5.2 ~C5.8 r.4 | A4.8 G4.4 F4.4 | E4.12 r.4", 0, 26, 6);
    play.melody(128, 1, "D5.4 F5.4 A5.8 | G5.8 F5.4 E5.4 | D5.6 C#5.2 E5.8 r.16", 0, 30);
    // The last bar rises into the first groove.
    for (int s = 0; s < 8; ++s) song.note(176 + 8 + s, chSnare, note("C4"), insSnare, 22 + 5 * s);
    song.fx(188, chSnare, fxRetrig, 0x04);
    song.fx(190, chSnare, fxRetrig, 0x03);
    for (int r = 184; r < 192; ++r) song.fx(r, chBass, fxPortaUp, 0x02);
  }

  Bar groove;
  groove.drums = 3, groove.bass = 2, groove.arp = 2, groove.pad = 42, groove.drive = 0.95;

  // Scene 2: the theme, first time.
  run(0, chords({"Dm", "Bb", "F", "C"}), [&] { Bar b = groove; b.fill = 1; b.arp = 1; b.drive = 0.8; b.pad = 36; return b; }());
  play.hit(mainBar(0), chord("Dm"));
  play.melody(mainBar(0), 2, themeA, 0, 40);

  // Scene 3: the second theme over syncopated bass.
  run(4, chords({"Gm", "Dm", "Bb", "A"}), [&] { Bar b = groove; b.bass = 3; b.fill = 2; b.drive = 0.85; return b; }());
  play.melody(mainBar(4), 2, themeB, 0, 44);

  // Scene 4: the theme turns towards the dominant, a counter-line under it.
  run(8, chords({"Dm", "Bb", "Gm", "A"}), [&] { Bar b = groove; b.drive = 1.0; b.arp = 0; b.fill = 1; return b; }());
  play.crash(mainBar(8), 56);
  play.melody(mainBar(8), 2, themeATurn, 0, 46);
  {
    // Counter-melody on the pluck, long notes against the theme's motion.
    const char* counter[8] = {"F4", "E4", "D4", "F4", "D4", "G4", "E4", "C#4"};
    for (int h = 0; h < 8; ++h) {
      const int g = mainBar(8) + 16 * h;
      song.note(g, chArp, note(counter[h]) + 12, insPluck, 40);
      song.fx(g, chArp, fxPan, h % 2 ? 0x30 : 0xC0);
      song.note(g + 6, chArp, note(counter[h]), insPluck, 24);
    }
  }

  // Scene 5: the second theme an octave up, a new close, driving drums.
  run(12, chords({"Gm", "Dm", "Bb", "A"}), [&] { Bar b = groove; b.drums = 4; b.bass = 3; b.drive = 1.0; return b; }());
  play.melody(mainBar(12), 2, "D5.4 G5.4 F5.2 D5.2 Bb4.4 | A4.6 C5.2 Bb4.4 A4.4 | ~D5.4 F5.4 Bb5.4 A5.2 G5.2 | ~E5.6 F5.2 G5.4 A5.4", 0, 44);
  // It stops dead for the last two beats: the breakdown follows.
  for (int r = mainBar(15) + 16; r < mainBar(16); ++r)
    for (int ch : {chKick, chSnare, chHat, chArp}) song.clear(r, ch);
  song.off(mainBar(15) + 16, chBass);

  // Scene 6: breakdown. No drums; the pads open and drift across, the lead
  // alone with its echo; then the pulse returns and builds to the climax.
  {
    Bar calm;
    calm.pad = 18, calm.bass = 1, calm.drive = 0.5;
    const auto harmony = chords({"Bb", "C", "Dm", "Dm", "Gm", "A"});
    for (int i = 0; i < 6; ++i) {
      Bar b = calm;
      b.start = mainBar(16 + i);
      b.harmony = harmony[static_cast<size_t>(i)];
      b.drift = i >= 1 && i <= 3;
      if (i == 3) b.drums = 1;
      if (i >= 4) b.drums = 2, b.arp = 1, b.bass = 2, b.drive = 0.75 + 0.1 * (i - 4);
      play.play(b);
    }
    for (int r = 1; r < 64; r += 2) {
      song.fx(mainBar(16) + r, chPadA, fxPanSlide, 0x10);
      song.fx(mainBar(18) + r, chPadA, fxPanSlide, 0x01);
    }
    play.melody(mainBar(16), 2, "r.8 F5.8 | E5.12 r.4 | D5.6 C5.2 A4.8 | A4.16", 0, 22, 6);
    play.melody(mainBar(20), 2, "r.8 Bb4.4 D5.4 | ~C#5.8 E5.8", 0, 34);
    // The last bar: kick on every beat, then eighths, snares doubling.
    for (int s = 0; s < 16; ++s) {
      const int g = mainBar(21) + 2 * s;
      if (s % 4 == 0 || s >= 8) song.note(g, chKick, note("C4"), insKick, s >= 8 ? 48 + 2 * s : 56);
      if (s % 2 == 0 || s >= 8) song.note(g, chSnare, note("C4"), insSnare, 20 + 3 * s);
    }
    // The pads swell through it.
    for (int r = 0; r < 32; r += 4) song.fx(mainBar(21) + r, chPadA, fxVolSlide, 0x10);
    play.rise(mainBar(22), riseRows, chord("A"));
  }

  // Scene 7: climax, the theme an octave up over driving drums; the three
  // flashes hit on the bar lines of orders 15, 16 and 17.
  {
    Bar climax = groove;
    climax.drums = 4, climax.pad = 52, climax.drive = 1.05, climax.fill = 1;
    const auto harmony = chords({"Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A"});
    run(22, harmony, climax);
    play.hit(mainBar(22), harmony[0]);
    for (int k : {24, 26, 28}) {
      play.rise(mainBar(k), riseRows, harmony[static_cast<size_t>(k - 23)]);
      play.hit(mainBar(k), harmony[static_cast<size_t>(k - 22)]);
    }
    play.melody(mainBar(22), 2,
                "A4.6 D5.2 C5.4 A4.4 | Bb4.4 A4.2 F4.6 D4.4 | ~C5.6 F5.2 E5.4 C5.4 | D5.4 C5.2 G4.6 E4.4 | "
                "A4.6 D5.2 C5.4 A4.4 | Bb4.4 D5.2 F5.6 D5.4 | ~Bb4.6 D5.2 G5.4 F5.4 | E5.8 C#5.4 A4.4",
                12, 46);
  }

  // Scene 8: sprites; the drums fall away, tracker arpeggios carry, the
  // lead sings a fragment with glides.
  {
    Bar air;
    air.drums = 1, air.bass = 1, air.arp = 3, air.pad = 22, air.drive = 0.55, air.fill = 1;
    run(30, chords({"Bb", "C", "Dm", "Dm"}), air);
    play.melody(mainBar(30), 2, "r.16 | r.8 G4.4 A4.4 | ~F5.8 E5.4 D5.4 | D5.12 r.4", 0, 28);
  }

  // Scene 9: rebuilding on half-time drums, a new line over the second theme.
  run(34, chords({"Gm", "Dm", "Bb", "A"}), [&] { Bar b = groove; b.drums = 2; b.bass = 3; b.arp = 1; b.fill = 2; return b; }());
  play.melody(mainBar(34), 2, "G4.2 A4.2 Bb4.4 D5.4 C5.4 | A4.6 F4.2 A4.8 | Bb4.2 C5.2 D5.4 F5.4 D5.4 | ~E5.6 C#5.2 A4.8", 0, 42);

  // Scene 10: the theme once more, its rhythm broken up.
  run(38, chords({"Dm", "Bb", "F", "C"}), [&] { Bar b = groove; b.drive = 1.0; b.fill = 1; return b; }());
  play.crash(mainBar(38), 56);
  play.melody(mainBar(38), 2, "A4.4 A4.2 D5.2 C5.2 A4.2 G4.4 | Bb4.4 A4.2 F4.2 G4.4 A4.4 | C5.4 C5.2 F5.2 E5.2 C5.2 D5.4 | E5.6 D5.2 C5.4 G5.4", 0, 46);

  // Scene 11: lifted a tone to E minor, full drive, building to the finale.
  run(42, chords({"Em", "C", "G", "D"}), [&] { Bar b = groove; b.drums = 4; b.drive = 1.05; b.fill = 2; return b; }());
  play.hit(mainBar(42), chord("Em"));
  play.melody(mainBar(42), 2, themeA, 2 + 12, 40);

  // Scene 12: the finale in E minor, three flashes, the last chord at the
  // third, released and faded before the show ends.
  {
    play.rise(finaleBar(0), riseRows, chord("D"));
    const auto harmony = chords({"Em", "C", "Am", "B"});
    for (int f = 0; f < 4; ++f) {
      Bar b = groove;
      b.start = finaleBar(f);
      b.harmony = harmony[static_cast<size_t>(f)];
      b.drums = 4, b.drive = 1.2, b.pad = 52;
      play.play(b);
    }
    play.hit(finaleBar(0), harmony[0]);
    play.melody(finaleBar(0), 2, "B4.6 E5.2 D5.4 B4.4 | C5.4 B4.2 G4.6 E4.4 | ~C5.6 E5.2 A5.4 G5.4 | F#5.8 D#5.4 B4.4", 12, 46);
    for (int g = finaleBar(2) - riseRows; g < finaleBar(2); ++g)
      for (int ch : {chKick, chSnare, chHat, chBass}) song.clear(g, ch);
    play.rise(finaleBar(2), riseRows, chord("C"));
    play.hit(finaleBar(2), chord("Am"));
    for (int g = finaleBar(4) - riseRows; g < finaleBar(4); ++g)
      for (int ch : {chKick, chSnare, chHat, chBass}) song.clear(g, ch);
    play.rise(finaleBar(4), riseRows, chord("B"));

    // The last chord: everything on E minor, then each voice fades out.
    const int g = finaleBar(4);
    const Chord em = chord("Em");
    song.note(g, chHat, note("C4"), insCrash, 64);
    song.note(g, chKick, note("C4"), insKick, 64);
    song.note(g, chBass, bassRoot(em), insBass, 60);
    song.note(g, chPadA, nearest(em.third(), Player::padACentre), insPad, 44);
    song.note(g, chPadB, nearest(em.fifth(), Player::padBCentre), insPad, 42);
    song.fx(g, chPadB, fxPan, 0xD0);
    song.note(g, chArp, nearest(em.root, 64), insPad, 36);
    song.fx(g, chArp, fxPan, 0x30);
    song.note(g, chLead, note("E5"), insLead, 40);
    for (int r = 1; r < totalRows - g; ++r) {
      for (int ch : {chBass, chPadA, chPadB, chArp, chLead})
        if (!song.hasFx(g + r, ch)) song.fx(g + r, ch, fxExtended, fineVolDown | (r < 16 ? 1 : 2));
    }
    for (int ch : {chBass, chPadA, chPadB, chArp, chLead}) song.off(g + 40, ch);
  }
  return song;
}

// ---------------------------------------------------------------- timing ---

constexpr double unitsPerSecond = 2.0 * 1193182.0 / 65536.0;
constexpr std::array<int, 13> sceneBounds = {0,    1250, 1625, 1995, 2365, 2740, 3300,
                                             4050, 4425, 4795, 5160, 5530, 6100};
// First order of each scene.
constexpr std::array<int, 13> sceneOrders = {0, 3, 5, 7, 9, 11, 14, 18, 20, 22, 24, 26, 29};
// The flashes' cue times, in the order of `flashHits`; each rises for 15
// units to its white peak, where the hit belongs.
constexpr std::array<int, 6> flashCues = {3482, 3670, 3857, 5530, 5715, 5900};
constexpr int flashRise = 15;

// The rates of the sound devices that play the song. The player renders a
// whole number of samples per tick, floor(rate x 2.5 / tempo), so the same
// tempo runs a little fast by a different amount at each rate.
constexpr std::array<int, 3> deviceRates = {44100, 22050, 18939};

// A pattern's speed and tempo: rows from `split` on play at a second tempo,
// so a pattern's length can be set finer than a whole tempo step and the
// devices' rounding evens out. A fixed split is part of the music: the
// finale's first five rows are a pickup, its last pattern slows after the
// final chord.
struct Timing {
  int speed = 6;
  int bpm = 125;
  int split = rows;
  int bpm2 = 125;
  bool fixedSplit = false;
  bool fixedBpm2 = false;
};

int tempoCommand(int row, const Timing& t) {
  if (row == 0) return t.bpm;
  if (row == t.split && row > 0) return t.bpm2;
  return 0;
}

struct RowTimes {
  std::array<std::array<double, rows>, orderCount> start{};
  double end = 0;
};

// Every pattern sets its tempo on its first row, so the song from order
// `first` on depends only on the samples rendered before it.
RowTimes rowTimes(const std::array<Timing, orderCount>& timing, int rate, int first = 0, long long before = 0) {
  RowTimes out;
  int bpm = 125;
  long long samples = before;
  for (int o = first; o < orderCount; ++o) {
    const Timing& t = timing[static_cast<size_t>(o)];
    for (int r = 0; r < rows; ++r) {
      if (const int command = tempoCommand(r, t)) bpm = command;
      out.start[static_cast<size_t>(o)][static_cast<size_t>(r)] = static_cast<double>(samples) / rate;
      samples += static_cast<long long>(t.speed) * (rate * 5LL / (2LL * bpm));
    }
  }
  out.end = static_cast<double>(samples) / rate;
  return out;
}

struct Target {
  int order, row;
  double seconds, tolerance;
};

// Every scene start and flash peak: where the song must be when the show is
// there, and how closely.
const std::vector<Target>& targets() {
  static const std::vector<Target> list = [] {
    std::vector<Target> list;
    for (size_t scene = 0; scene + 1 < sceneOrders.size(); ++scene)
      list.push_back({sceneOrders[scene], 0, sceneBounds[scene] / unitsPerSecond, 0.07});
    for (size_t f = 0; f < flashHits.size(); ++f)
      list.push_back({flashHits[f].order, flashHits[f].row, (flashCues[f] + flashRise) / unitsPerSecond, 0.05});
    return list;
  }();
  return list;
}

struct Errors {
  double worst = 0;   // largest distance from a target over its tolerance, over all device rates
  double spread = 0;  // sum of the fourth powers of those ratios
};

// The errors of the targets from order `first` on, the song before it
// rendered as `before` samples at each device rate.
Errors errors(const std::array<Timing, orderCount>& timing, int first = 0,
              const std::array<long long, deviceRates.size()>& before = {}) {
  Errors out;
  for (size_t d = 0; d < deviceRates.size(); ++d) {
    const int rate = deviceRates[d];
    const RowTimes times = rowTimes(timing, rate, first, before[d]);
    for (const Target& t : targets()) {
      if (t.order < first) continue;
      const double e = (times.start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] - t.seconds) / t.tolerance;
      out.worst = std::max(out.worst, e < 0 ? -e : e);
      out.spread += e * e * e * e;
    }
  }
  return out;
}

// First guess: scenes shared equally by their orders (the finale's pickup and
// closing slow-down given their own lengths); then each pattern's tempo and
// split row are moved, one pattern at a time, while that brings the song
// closer to the show.
std::array<Timing, orderCount> solveTiming() {
  std::array<Timing, orderCount> timing{};
  std::array<double, orderCount + 1> want{};
  for (size_t scene = 0; scene + 1 < sceneBounds.size(); ++scene) {
    const double a = sceneBounds[scene] / unitsPerSecond, b = sceneBounds[scene + 1] / unitsPerSecond;
    const int first = sceneOrders[scene], last = sceneOrders[scene + 1];
    for (int o = first; o < last; ++o) want[static_cast<size_t>(o)] = a + (b - a) * (o - first) / (last - first);
  }
  for (int o = 0; o < orderCount; ++o) {
    Timing& t = timing[static_cast<size_t>(o)];
    t.speed = o < 3 ? 12 : 6;
    const double seconds = o + 1 < orderCount ? want[static_cast<size_t>(o) + 1] - want[static_cast<size_t>(o)] : 5.1;
    t.bpm = t.bpm2 = static_cast<int>(rows * t.speed * 2.5 / seconds + 0.5);
  }
  for (int o : {26, 27, 28}) timing[static_cast<size_t>(o)].split = 5, timing[static_cast<size_t>(o)].fixedSplit = true;
  timing[26].bpm = 182, timing[26].bpm2 = 189;
  timing[27].bpm = timing[27].bpm2 = 189;
  timing[28].bpm = 189, timing[28].bpm2 = 150, timing[28].fixedBpm2 = true;

  for (const bool byWorst : {false, true}) {
    const auto measure = [byWorst](const Errors& e) { return byWorst ? e.worst : e.spread; };
    for (bool better = true; better;) {
      better = false;
      for (int o = 0; o < orderCount; ++o) {
        // The targets before order o do not move with it: only the rest is
        // measured, with what came before as the starting sample counts.
        std::array<long long, deviceRates.size()> before{};
        Errors fixed;
        for (size_t d = 0; d < deviceRates.size(); ++d) {
          const RowTimes times = rowTimes(timing, deviceRates[d]);
          before[d] = static_cast<long long>(times.start[static_cast<size_t>(o)][0] * deviceRates[d] + 0.5);
          for (const Target& t : targets()) {
            if (t.order >= o) continue;
            const double e =
                (times.start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] - t.seconds) / t.tolerance;
            fixed.worst = std::max(fixed.worst, e < 0 ? -e : e);
            fixed.spread += e * e * e * e;
          }
        }
        const auto total = [&](const Errors& rest) {
          return measure({std::max(fixed.worst, rest.worst), fixed.spread + rest.spread});
        };
        Timing& t = timing[static_cast<size_t>(o)];
        double best = total(errors(timing, o, before));
        const Timing kept = t;
        Timing chosen = kept;
        for (int bpm = kept.bpm - 5; bpm <= kept.bpm + 5; ++bpm)
          for (int bpm2 = t.fixedBpm2 ? kept.bpm2 : bpm - 3; bpm2 <= (t.fixedBpm2 ? kept.bpm2 : bpm + 3); ++bpm2)
            for (int split = t.fixedSplit ? kept.split : 4; split <= (t.fixedSplit ? kept.split : rows); split += 4) {
              t.bpm = bpm, t.bpm2 = bpm2, t.split = split;
              const double e = total(errors(timing, o, before));
              if (e < best * (1 - 1e-9)) best = e, chosen = t, better = true;
            }
        t = chosen;
      }
    }
  }
  return timing;
}

// ------------------------------------------------------------ XM writer ---

struct Writer {
  std::vector<uint8_t> bytes;
  void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { orvane::appendLe16(bytes, static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { orvane::appendLe32(bytes, v); }
  void text(const std::string& s, size_t width, char pad) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : static_cast<uint8_t>(pad));
  }
};

std::vector<uint8_t> pack(const Song& song, int pattern) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r)
    for (const Cell& c : song.grid[static_cast<size_t>(pattern * rows + r)]) {
      uint8_t flags = 0x80;
      if (c.note) flags |= 0x01;
      if (c.instrument) flags |= 0x02;
      if (c.volume) flags |= 0x04;
      if (c.effect) flags |= 0x08;
      if (c.param) flags |= 0x10;
      out.push_back(flags);
      if (c.note) out.push_back(c.note);
      if (c.instrument) out.push_back(c.instrument);
      if (c.volume) out.push_back(c.volume);
      if (c.effect) out.push_back(c.effect);
      if (c.param) out.push_back(c.param);
    }
  return out;
}

void writeInstrument(Writer& w, const Instrument& ins) {
  w.u32(263);
  w.text(ins.name, 22, '\0');
  w.u8(0);
  w.u16(static_cast<unsigned>(ins.samples.size()));
  w.u32(40);
  for (uint8_t k : ins.keymap) w.u8(k);
  for (int i = 0; i < 12; ++i) {
    const bool used = static_cast<size_t>(i) < ins.volume.points.size();
    w.u16(used ? ins.volume.points[static_cast<size_t>(i)].first : 0);
    w.u16(used ? ins.volume.points[static_cast<size_t>(i)].second : 0);
  }
  for (int i = 0; i < 24; ++i) w.u16(0);
  w.u8(static_cast<unsigned>(ins.volume.points.size()));
  w.u8(0);
  w.u8(ins.volume.sustain < 0 ? 0 : static_cast<unsigned>(ins.volume.sustain));
  w.u8(0), w.u8(0), w.u8(0), w.u8(0), w.u8(0);
  w.u8(ins.volume.points.empty() ? 0 : (ins.volume.sustain >= 0 ? 3 : 1));
  w.u8(0);
  w.u8(0), w.u8(ins.vibratoSweep), w.u8(ins.vibratoDepth), w.u8(ins.vibratoRate);
  w.u16(ins.fadeout);
  for (int i = 0; i < 22; ++i) w.u8(0);
  for (const Sample& s : ins.samples) {
    w.u32(static_cast<uint32_t>(s.data.size()));
    w.u32(s.loopLength ? s.loopStart : 0);
    w.u32(s.loopLength);
    w.u8(s.volume);
    w.u8(0);  // finetune
    w.u8(s.loopLength ? 1 : 0);
    w.u8(s.panning);
    w.u8(static_cast<uint8_t>(s.relativeNote));
    w.u8(0);
    w.text(s.name, 22, ' ');
  }
  for (const Sample& s : ins.samples) {
    int8_t previous = 0;
    for (int8_t v : s.data) {
      w.u8(static_cast<uint8_t>(v - previous));
      previous = v;
    }
  }
}

std::vector<uint8_t> writeXm(const Song& song, const std::vector<Instrument>& ins) {
  Writer w;
  w.text("Extended Module: ", 17, ' ');
  w.text(orvane::songTitle, 20, ' ');
  w.u8(0x1A);
  w.text(orvane::xmTrackerName, 20, ' ');
  w.u16(0x0104);
  w.u32(276);
  w.u16(orderCount);
  w.u16(0);
  w.u16(channels);
  w.u16(orderCount);  // one pattern for each order
  w.u16(static_cast<unsigned>(ins.size()));
  w.u16(1);  // linear frequency table
  w.u16(12);
  w.u16(125);
  for (int i = 0; i < 256; ++i) w.u8(i < orderCount ? i : 0);
  for (int p = 0; p < orderCount; ++p) {
    const std::vector<uint8_t> packed = pack(song, p);
    w.u32(9);
    w.u8(0);
    w.u16(rows);
    w.u16(static_cast<unsigned>(packed.size()));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
  }
  for (const Instrument& i : ins) writeInstrument(w, i);
  return w.bytes;
}

// The channel of a row whose effect column the score left free, for a speed
// or tempo command.
bool placeCommand(Song& song, int g, uint8_t param) {
  for (int ch : {chKick, chHat, chBass, chSnare, chPadA, chPadB, chArp, chLead})
    if (!song.hasFx(g, ch)) {
      song.fx(g, ch, fxTempo, param);
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-song OUT.xm\n");
    return 2;
  }
  const auto timing = solveTiming();
  Song song = compose();
  bool placed = true;
  placed &= placeCommand(song, 0, 12);
  placed &= placeCommand(song, 3 * rows, 6);
  for (int o = 0; o < orderCount; ++o)
    for (int r = 0; r < rows; ++r)
      if (const int bpm = tempoCommand(r, timing[static_cast<size_t>(o)]))
        placed &= placeCommand(song, o * rows + r, static_cast<uint8_t>(bpm));
  if (!placed) {
    std::fprintf(stderr, "a row has no free effect column for its speed or tempo\n");
    return 1;
  }
  const double worst = errors(timing).worst;
  double shortest = 1e9;
  for (int rate : deviceRates) shortest = std::min(shortest, rowTimes(timing, rate).end);
  if (shortest * unitsPerSecond < sceneBounds.back() + 2) {
    std::fprintf(stderr, "the song ends at %.2f s, before the show\n", shortest);
    return 1;
  }
  if (worst > 1) {
    std::fprintf(stderr, "a scene start or flash peak misses its row by %.2f of its tolerance\n", worst);
    return 1;
  }

  const std::vector<uint8_t> xm = writeXm(song, makeInstruments());
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(xm.data(), 1, xm.size(), f) != xm.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes, at least %.2f s; scenes and flash peaks within %.2f of their tolerances\n", argv[1],
              xm.size(), shortest, worst);
  for (int o = 0; o < orderCount; ++o) {
    const Timing& t = timing[static_cast<size_t>(o)];
    std::printf("%d:%d/%d@%d ", o, t.bpm, t.bpm2, t.split);
  }
  std::printf("\n");
  return 0;
}
