// Composes the show's soundtrack and writes it as an XM module.
//
// Usage: orvane-make-song OUT.xm
//
// "Slow Orbit Over Haze", D minor, 94 beats a minute after a free-time
// opening. The sections change where the show's scenes change and the six
// flashes get a crash and a full-band hit: the row times are computed here
// as libopenmpt renders them at each sound device's rate (a whole number of
// samples per tick), and the tempos are chosen to bring them to the show
// times. Samples are synthesised from integer
// noise and a sine and an exponential of our own, so the bytes do not depend
// on the C library. All samples are 8-bit.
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
  int8_t relativeNote = 12;  // period-64 waveforms play in tune with +12
};

std::vector<int8_t> quantise(const std::vector<double>& v, double peak) {
  double maxAbs = 1e-9;
  for (double s : v) maxAbs = std::max(maxAbs, s < 0 ? -s : s);
  std::vector<int8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const double s = v[i] / maxAbs * peak;
    long long r = static_cast<long long>(s < 0 ? s - 0.5 : s + 0.5);
    if (r > 127) r = 127;
    if (r < -128) r = -128;
    out[i] = static_cast<int8_t>(r);
  }
  return out;
}

void fadeEdges(std::vector<double>& v, size_t in, size_t out) {
  for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= static_cast<double>(i) / in;
  for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / out;
}

constexpr double drumRate = 16726.0;  // C-4 with relative note +12

Sample kick() {
  const size_t n = 2600;
  const double rate = 8363.0;
  std::vector<double> v(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double freq = 44.0 + 120.0 * expo(-t / 0.025);
    phase += freq / rate;
    v[i] = sinTurns(phase) * expo(-t / 0.13);
  }
  fadeEdges(v, 4, 200);
  return {"kick", quantise(v, 120), 0, 0, 64, 128, 0};
}

Sample snare() {
  const size_t n = 4200;
  std::vector<double> v(n);
  Noise noise{0x1234567u};
  double low = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / drumRate;
    low += (noise.next() - low) * 0.55;
    v[i] = 0.9 * low * expo(-t / 0.065) + 0.6 * sinTurns(t * 188.0) * expo(-t / 0.04) +
           0.3 * sinTurns(t * 331.0) * expo(-t / 0.03);
  }
  fadeEdges(v, 6, 300);
  return {"snare", quantise(v, 112), 0, 0, 52, 128, 12};
}

Sample hat() {
  const size_t n = 1400;
  std::vector<double> v(n);
  Noise noise{0xBADC0DEu};
  double previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / drumRate;
    const double x = noise.next();
    v[i] = (x - previous) * expo(-t / 0.022);
    previous = x;
  }
  fadeEdges(v, 4, 150);
  return {"hat", quantise(v, 100), 0, 0, 40, 150, 12};
}

Sample crash() {
  const size_t n = 12000;
  std::vector<double> v(n);
  Noise noise{0xC0FFEEu};
  double previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / drumRate;
    const double x = noise.next();
    const double metal = sinTurns(t * 3120.0) + 0.7 * sinTurns(t * 4410.0) + 0.5 * sinTurns(t * 5870.0);
    v[i] = ((x - previous) * 0.8 + 0.15 * metal) * expo(-t / 0.28);
    previous = x;
  }
  fadeEdges(v, 8, 2000);
  return {"crash", quantise(v, 110), 0, 0, 56, 128, 12};
}

// A period of 64 samples: 8 cycles of attack with extra harmonics fading
// out, then a loop over 8 cycles of the steady wave, so the loop seam and
// the end of the attack both fall on a cycle boundary.
Sample bass(const char* name, const std::vector<double>& steady, double bite) {
  const size_t period = 64, attack = 8 * period, loop = 8 * period;
  std::vector<double> v(attack + loop);
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = static_cast<double>(i) / period;
    double s = 0;
    for (size_t h = 0; h < steady.size(); ++h) s += steady[h] * sinTurns(x * (h + 1));
    if (i < attack) {
      const double fade = 1.0 - static_cast<double>(i) / attack;
      for (int h = 3; h < 9; ++h) s += bite * fade * fade / h * sinTurns(x * h);
    }
    v[i] = s;
  }
  fadeEdges(v, 8, 0);
  return {name, quantise(v, 110), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop), 64, 128, 12};
}

// A loop of 4096 samples holding whole cycles of every partial, so it joins
// without a seam; `detunes` are cycle counts per loop around 64.
Sample chorusLoop(const char* name, const std::vector<int>& detunes, const std::vector<double>& weights,
                  const std::vector<double>& harmonics, uint32_t seed, uint8_t volume) {
  const size_t n = 4096;
  std::vector<double> v(n, 0.0);
  Noise noise{seed};
  for (size_t d = 0; d < detunes.size(); ++d) {
    for (size_t h = 0; h < harmonics.size(); ++h) {
      const double phase = noise.next();
      const double cycles = static_cast<double>(detunes[d]) * (h + 1);
      for (size_t i = 0; i < n; ++i) v[i] += weights[d] * harmonics[h] * sinTurns(cycles * i / n + phase);
    }
  }
  return {name, quantise(v, 96), 0, static_cast<uint32_t>(n), volume, 128, 12};
}

Sample pluck() {
  const size_t n = 3000, period = 64;
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / period;
    const double t = i / drumRate;
    double s = 0;
    for (int h = 1; h <= 8; ++h) s += (1.0 / h) * sinTurns(x * h) * expo(-t * (6.0 + 5.0 * h));
    v[i] = s;
  }
  fadeEdges(v, 4, 400);
  return {"pluck", quantise(v, 110), 0, 0, 48, 100, 12};
}

// ---------------------------------------------------------- instruments ---

struct Envelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;
  int sustain = -1;
};

struct Instrument {
  std::string name;
  std::vector<Sample> samples;
  std::array<uint8_t, 96> keymap{};
  Envelope volume;
  uint16_t fadeout = 0;
  uint8_t vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

Instrument oneShot(const char* name, Sample s) {
  Instrument i;
  i.name = name;
  i.samples.push_back(std::move(s));
  return i;
}

std::vector<Instrument> makeInstruments() {
  std::vector<Instrument> list;
  list.push_back(oneShot("kick", kick()));
  list.push_back(oneShot("snare", snare()));
  list.push_back(oneShot("hat", hat()));

  Instrument b;
  b.name = "bass";
  b.samples.push_back(bass("bass low", {1.0, 0.35, 0.12}, 0.5));
  b.samples.push_back(bass("bass high", {1.0, 0.5, 0.33, 0.25, 0.2, 0.16}, 0.8));
  // Below C-3 the rounder wave, from C-3 up the brighter one.
  for (int k = 36; k < 96; ++k) b.keymap[k] = 1;
  b.volume = {{{0, 0}, {2, 64}, {30, 46}, {60, 40}}, 2};
  b.fadeout = 0x300;
  list.push_back(b);

  Instrument pad;
  pad.name = "haze pad";
  pad.samples.push_back(
      chorusLoop("pad", {63, 64, 65}, {0.8, 1.0, 0.8}, {1.0, 0.45, 0.28, 0.16, 0.1, 0.06}, 0x51A7E, 44));
  pad.volume = {{{0, 0}, {48, 64}, {96, 52}}, 2};
  pad.fadeout = 0x0C0;
  list.push_back(pad);

  Instrument lead;
  lead.name = "lead";
  lead.samples.push_back(
      chorusLoop("lead", {64, 65}, {1.0, 0.25}, {1.0, 0.3, 0.33, 0.12, 0.2, 0.05, 0.12}, 0x1EAD, 40));
  lead.volume = {{{0, 0}, {3, 64}, {40, 48}}, 2};
  lead.fadeout = 0x500;
  lead.vibratoSweep = 48;
  lead.vibratoDepth = 3;
  lead.vibratoRate = 12;
  list.push_back(lead);

  list.push_back(oneShot("pluck", pluck()));
  list.push_back(oneShot("crash", crash()));
  return list;
}

enum Ins : uint8_t { insKick = 1, insSnare, insHat, insBass, insPad, insLead, insPluck, insCrash };

// -------------------------------------------------------------- patterns ---

constexpr int channels = 8;
constexpr int rows = 64;
enum Channel { chKick, chSnare, chHat, chBass, chPadA, chPadB, chArp, chLead };

struct Cell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct Pattern {
  std::array<std::array<Cell, channels>, rows> cells{};
};

constexpr uint8_t keyOff = 97;
uint8_t vol(int v) { return static_cast<uint8_t>(0x10 + v); }

// Note names to XM note bytes (C-4 = 49).
uint8_t note(const std::string& text) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int semis = base[text[0] - 'A'];
  size_t i = 1;
  if (text[i] == '#') ++semis, ++i;
  if (text[i] == 'b') --semis, ++i;
  const int octave = text[i] - '0';
  return static_cast<uint8_t>(12 * octave + semis + 1);
}

struct Chord {
  const char* bass;  // root in octave 2
  const char* padA;
  const char* padB;
  std::array<const char*, 4> arp;
};

const Chord chDm{"D2", "F4", "A4", {"D5", "A4", "F5", "A4"}};
const Chord chBb{"Bb1", "F4", "A4", {"D5", "Bb4", "F5", "A4"}};
const Chord chF{"F2", "E4", "A4", {"C5", "A4", "E5", "F4"}};
const Chord chC{"C2", "E4", "G4", {"C5", "G4", "E5", "D5"}};
const Chord chGm{"G1", "F4", "Bb4", {"D5", "Bb4", "G5", "F4"}};
const Chord chA{"A1", "E4", "C#5", {"E5", "A4", "C#5", "E4"}};

// How a pattern is played: 16 steps a bar; a step is `rowsPerStep` rows.
struct Section {
  std::vector<const Chord*> bars;
  int rowsPerStep = 2;
  int drums = 3;      // 0 none, 1 hats, 2 half-time, 3 full groove
  int bassStyle = 2;  // 0 none, 1 held, 2 eighth-note pulse
  int arp = 2;        // 0 none, 1 eighths, 2 sixteenths
  int padVolume = 34;
  int arpVolume = 26;
  std::string lead;  // "NOTE.steps" or "r.steps" tokens over the pattern
  int leadVolume = 40;
  bool crashAtStart = false;
  std::vector<int> accentRows;  // full-band hits for the flashes
  bool rollAtEnd = false;       // snare roll over the last bar
  // A hit just before a bar line already sounds the coming chord.
  const Chord* accentChord = nullptr;
};

Section sec(std::vector<const Chord*> bars, int rowsPerStep, int drums, int bassStyle, int arp, int padVolume,
            int arpVolume, std::string lead, int leadVolume) {
  Section s;
  s.bars = std::move(bars);
  s.rowsPerStep = rowsPerStep;
  s.drums = drums;
  s.bassStyle = bassStyle;
  s.arp = arp;
  s.padVolume = padVolume;
  s.arpVolume = arpVolume;
  s.lead = std::move(lead);
  s.leadVolume = leadVolume;
  return s;
}

void put(Pattern& p, int row, int ch, uint8_t n, uint8_t ins, int volume) {
  Cell& c = p.cells[row][ch];
  c.note = n;
  c.instrument = ins;
  c.volume = vol(volume);
}

void effect(Pattern& p, int row, int ch, uint8_t fx, uint8_t param) {
  p.cells[row][ch].effect = fx;
  p.cells[row][ch].param = param;
}

void writeLead(Pattern& p, const Section& s) {
  int step = 0;
  size_t pos = 0;
  const std::string& text = s.lead;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string token = text.substr(pos, end - pos);
    pos = end;
    const size_t dot = token.find('.');
    const int length = std::atoi(token.c_str() + dot + 1);
    const int row = step * s.rowsPerStep;
    if (row >= rows) break;
    if (token[0] == 'r') {
      p.cells[row][chLead].note = keyOff;
    } else {
      put(p, row, chLead, note(token.substr(0, dot)), insLead, s.leadVolume);
    }
    step += length;
  }
}

Pattern compose(const Section& s) {
  Pattern p;
  const int stepsPerBar = 16;
  const int steps = rows / s.rowsPerStep;
  for (int step = 0; step < steps; ++step) {
    const int row = step * s.rowsPerStep;
    const int bar = step / stepsPerBar;
    const int inBar = step % stepsPerBar;
    const Chord& chord = *s.bars[static_cast<size_t>(bar) % s.bars.size()];
    const bool lastBar = bar == steps / stepsPerBar - 1;

    // Drums.
    if (s.drums >= 3) {
      if (inBar == 0 || inBar == 7 || inBar == 10)
        put(p, row, chKick, note("C4"), insKick, inBar == 0 ? 64 : 52);
      if (inBar == 4 || inBar == 12) put(p, row, chSnare, note("C4"), insSnare, 56);
      if (inBar == 15) put(p, row, chSnare, note("C4"), insSnare, 18);
    } else if (s.drums == 2) {
      if (inBar == 0 || inBar == 8 || inBar == 11)
        put(p, row, chKick, note("C4"), insKick, inBar == 0 ? 60 : 44);
      if (inBar == 12) put(p, row, chSnare, note("C4"), insSnare, 36);
    }
    if (s.drums >= 2) {
      const int v = inBar % 4 == 2 ? 40 : (inBar % 2 == 0 ? 26 : 14);
      put(p, row, chHat, note("C4"), insHat, s.drums >= 3 ? v : v * 3 / 4);
    } else if (s.drums == 1 && inBar % 4 == 2) {
      put(p, row, chHat, note("C4"), insHat, 22);
    }
    if (s.rollAtEnd && lastBar && inBar >= 8)
      put(p, row, chSnare, note("C4"), insSnare, 20 + (inBar - 8) * 5);

    // Bass follows the chord root.
    const uint8_t root = note(chord.bass);
    if (s.bassStyle == 1 && (inBar == 0 || inBar == 8)) put(p, row, chBass, root, insBass, 52);
    if (s.bassStyle == 2) {
      if (inBar == 0 || inBar == 6 || inBar == 10) put(p, row, chBass, root, insBass, 56);
      if (inBar == 3 || inBar == 14) put(p, row, chBass, static_cast<uint8_t>(root + 12), insBass, 40);
      if (inBar == 8) put(p, row, chBass, static_cast<uint8_t>(root + 7), insBass, 44);
    }

    // Pads change with the chord; the second voice enters a beat later.
    if (s.padVolume > 0) {
      if (inBar == 0) put(p, row, chPadA, note(chord.padA), insPad, s.padVolume);
      if (inBar == 4 && (bar == 0 || s.bars[static_cast<size_t>(bar) % s.bars.size()] !=
                                         s.bars[static_cast<size_t>(bar - 1) % s.bars.size()]))
        put(p, row, chPadB, note(chord.padB), insPad, s.padVolume - 4);
    }

    // Arpeggio over the chord.
    if (s.arp == 2 || (s.arp == 1 && inBar % 2 == 0)) {
      const int index = s.arp == 2 ? inBar % 4 : (inBar / 2) % 4;
      const int v = s.arpVolume - (inBar % 4 == 0 ? 0 : 8);
      put(p, row, chArp, note(chord.arp[static_cast<size_t>(index)]), insPluck, v);
    }
  }
  if (!s.lead.empty()) writeLead(p, s);
  if (s.crashAtStart) put(p, 0, chHat, note("C4"), insCrash, 60);
  for (int row : s.accentRows) {
    const Chord& chord = s.accentChord ? *s.accentChord : *s.bars[0];
    put(p, row, chHat, note("C4"), insCrash, 64);
    put(p, row, chKick, note("C4"), insKick, 64);
    put(p, row, chSnare, note("C4"), insSnare, 64);
    put(p, row, chBass, note(chord.bass), insBass, 64);
  }
  return p;
}

// ---------------------------------------------------------------- timing ---

constexpr std::array<uint8_t, 29> orders = {0,  1,  2,  3,  8,  4,  9,  5,  7,  5,  7,  6,  5,  7, 10,
                                            11, 10, 11, 12, 13, 14, 15, 16, 17, 16, 17, 18, 18, 19};
constexpr int patternCount = 20;
constexpr double unitsPerSecond = 2.0 * 1193182.0 / 65536.0;
constexpr std::array<int, 13> sceneBounds = {0,    1250, 1625, 1995, 2365, 2740, 3300,
                                             4050, 4425, 4795, 5160, 5530, 6100};
// First order of each scene.
constexpr std::array<int, 13> sceneOrders = {0, 3, 5, 7, 9, 11, 14, 18, 20, 22, 24, 26, 29};

// The flashes and the (order, row) whose full-band hit each one is.
struct Cue {
  int time, order, row;
};
constexpr std::array<Cue, 6> flashCues = {
    {{3482, 14, 62}, {3670, 15, 62}, {3857, 16, 62}, {5530, 26, 0}, {5715, 27, 0}, {5900, 28, 0}}};

// The rates of the sound devices that play the song. The player renders a
// whole number of samples per tick, floor(rate x 2.5 / tempo), so the same
// tempo runs a little fast by a different amount at each rate.
constexpr std::array<int, 3> deviceRates = {44100, 22050, 18939};

// A pattern's speed and tempo: rows from `split` on play at a second tempo,
// so a pattern's length can be set finer than a whole tempo step, and so
// that the devices' rounding of the tick lengths evens out.
// An inheriting pattern sets no tempo and plays at the one its predecessor
// ended with: the same pattern then fills scenes of different lengths.
struct Timing {
  int speed = 6;
  int bpm = 125;
  int split = rows;
  int bpm2 = 125;
  bool inherit = false;
};

// The finale slows down over its second bar: tempo per row.
int finaleBpm(int row, int base) {
  if (row < 32) return base;
  static const int slow[4] = {160, 140, 120, 100};
  return slow[(row - 32) / 8];
}

// The tempo command a row carries, or 0.
int tempoCommand(int pattern, int row, const Timing& t) {
  if (pattern == 19) return row == 0 || (row >= 32 && row % 8 == 0) ? finaleBpm(row, t.bpm) : 0;
  if (row == 0 && !t.inherit) return t.bpm;
  if (row == t.split && row > 0 && !t.inherit) return t.bpm2;
  return 0;
}

// Start time of every row of every order at one rate, and the song's end.
struct RowTimes {
  std::array<std::array<double, rows>, orders.size()> start{};
  double end = 0;
};

RowTimes rowTimes(const std::array<Timing, patternCount>& timing, int rate) {
  RowTimes out;
  int bpm = 125;
  long long samples = 0;
  for (size_t o = 0; o < orders.size(); ++o) {
    const int p = orders[o];
    const Timing& t = timing[static_cast<size_t>(p)];
    for (int r = 0; r < rows; ++r) {
      if (const int command = tempoCommand(p, r, t)) bpm = command;
      out.start[o][static_cast<size_t>(r)] = static_cast<double>(samples) / rate;
      samples += static_cast<long long>(t.speed) * (rate * 5LL / (2LL * bpm));
    }
  }
  out.end = static_cast<double>(samples) / rate;
  return out;
}

struct Target {
  int order, row;
  double seconds;
};

// Every scene bound and flash: where the song must be when the show is there.
const std::vector<Target>& targets() {
  static const std::vector<Target> list = [] {
    std::vector<Target> list;
    for (size_t scene = 0; scene + 1 < sceneOrders.size(); ++scene)
      list.push_back({sceneOrders[scene], 0, sceneBounds[scene] / unitsPerSecond});
    for (const Cue& c : flashCues) list.push_back({c.order, c.row, c.time / unitsPerSecond});
    return list;
  }();
  return list;
}

struct Errors {
  double worst = 0;   // largest distance from a target, over all device rates
  double spread = 0;  // sum of the fourth powers of the distances
};

Errors errors(const std::array<Timing, patternCount>& timing) {
  Errors out;
  for (int rate : deviceRates) {
    const RowTimes times = rowTimes(timing, rate);
    for (const Target& t : targets()) {
      const double e = times.start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] - t.seconds;
      out.worst = std::max(out.worst, e < 0 ? -e : e);
      out.spread += e * e * e * e;
    }
  }
  return out;
}

// First guess: scenes shared equally by their orders, the opening given its
// own free-time length; then each pattern's tempo and split row are moved,
// one pattern at a time, while that brings the song closer to the show.
std::array<Timing, patternCount> solveTiming() {
  std::array<Timing, patternCount> timing{};
  std::array<double, orders.size() + 1> want{};
  for (size_t scene = 0; scene + 1 < sceneBounds.size(); ++scene) {
    const double a = sceneBounds[scene] / unitsPerSecond, b = sceneBounds[scene + 1] / unitsPerSecond;
    const int first = sceneOrders[scene], last = sceneOrders[scene + 1];
    for (int o = first; o < last; ++o)
      want[static_cast<size_t>(o)] = a + (b - a) * (o - first) / (last - first);
  }
  want[1] = 13.9;
  want[2] = want[1] + (want[3] - want[1]) / 2;
  for (size_t o = 0; o < orders.size(); ++o) {
    Timing& t = timing[orders[o]];
    t.speed = orders[o] <= 2 ? 12 : 6;
    const double seconds = o + 1 < orders.size() ? want[o + 1] - want[o] : 5.1;
    t.bpm = t.bpm2 = static_cast<int>(rows * t.speed * 2.5 / seconds + 0.5);
  }
  timing[19].bpm = timing[19].bpm2 = 188;
  // These two fill scenes of unequal length with the same music.
  timing[5].inherit = timing[16].inherit = true;

  // First the sum of fourth powers, which every single move can lower, then
  // the largest error itself.
  for (const bool byWorst : {false, true}) {
    const auto measure = [byWorst](const Errors& e) { return byWorst ? e.worst : e.spread; };
    double best = measure(errors(timing));
    for (bool better = true; better;) {
      better = false;
      for (int p = 2; p < 19; ++p) {
        Timing& t = timing[static_cast<size_t>(p)];
        if (t.inherit) continue;
        const Timing kept = t;
        Timing chosen = kept;
        for (int bpm = kept.bpm - 6; bpm <= kept.bpm + 6; ++bpm)
          for (int bpm2 = bpm - 3; bpm2 <= bpm + 3; ++bpm2)
            for (int split = 4; split <= rows; split += 4) {
              t.bpm = bpm, t.bpm2 = bpm2, t.split = split;
              const double e = measure(errors(timing));
              if (e < best * (1 - 1e-9)) best = e, chosen = t, better = true;
            }
        t = chosen;
      }
    }
  }
  return timing;
}

// ------------------------------------------------------------ the score ---

std::array<Section, patternCount> score() {
  std::array<Section, patternCount> s{};
  const std::vector<const Chord*> intro = {&chDm, &chBb, &chF, &chC};

  // Opening: haze, no pulse; a distant fragment of the theme.
  s[0] = sec(intro, 1, 0, 1, 0, 30, 0, "r.32 A4.8 D5.8 C5.16", 20);
  // The pulse arrives: held bass, quiet eighth-note plucks, offbeat hats.
  s[1] = sec(intro, 1, 1, 1, 1, 34, 18, "", 0);
  // Half-time drums, the bass starts to move; a roll into the first groove.
  s[2] = sec(intro, 1, 2, 2, 2, 34, 22, "r.32 A4.6 D5.2 C5.4 A4.4 G4.4 F4.4 E4.8", 30);
  s[2].rollAtEnd = true;

  // Theme over Dm Bb | F C.
  s[3] = sec({&chDm, &chBb}, 2, 3, 2, 2, 32, 26, "A4.6 D5.2 C5.4 A4.4 Bb4.4 A4.2 F4.10", 40);
  s[3].crashAtStart = true;
  s[8] = sec({&chF, &chC}, 2, 3, 2, 2, 32, 26, "A4.6 C5.2 D5.4 E5.4 D5.4 C5.2 G4.10", 40);
  // Second theme over Gm A | Bb C, sprites over the merged tunnel.
  s[4] = sec({&chGm, &chA}, 2, 2, 2, 2, 32, 28, "Bb4.4 D5.4 G5.6 F5.2 E5.8 C#5.4 A4.4", 38);
  s[4].crashAtStart = true;
  s[9] = sec({&chBb, &chC}, 2, 2, 2, 2, 32, 28, "D5.4 F5.4 Bb5.6 A5.2 G5.8 E5.4 C5.4", 38);
  s[9].rollAtEnd = true;
  // Main loop: the theme again, answered by the second theme.
  s[5] = sec({&chDm, &chBb}, 2, 3, 2, 2, 30, 26, "A4.6 D5.2 C5.4 A4.4 Bb4.4 A4.2 F4.10", 42);
  s[5].crashAtStart = true;
  s[7] = sec({&chGm, &chA}, 2, 3, 2, 2, 30, 26, "Bb4.4 D5.4 G5.6 F5.2 E5.8 C#5.4 A4.4", 40);
  // Scene 6 opens on a breath: no kick, pads and the lead alone.
  s[6] = sec({&chF, &chC}, 2, 1, 1, 1, 36, 22, "C5.8 A4.8 G4.12 r.4", 36);

  // Climax with the three flashes: pushes a sixteenth before the bar line.
  s[10] = sec({&chBb, &chC}, 2, 3, 2, 2, 34, 30, "F5.8 D5.4 F5.4 G5.8 E5.4 C5.3 A5.1", 44);
  s[10].accentRows = {62};
  s[10].accentChord = &chDm;
  s[11] = sec({&chDm, &chF}, 2, 3, 2, 2, 34, 30, "A5.12 G5.2 F5.2 E5.4 F5.4 C5.7 D5.1", 44);
  s[11].accentRows = {62};
  s[11].accentChord = &chBb;

  // Sprites: the drums fall away, the arpeggio carries.
  s[12] = sec({&chGm, &chBb}, 2, 1, 1, 2, 30, 32, "", 0);
  s[13] = sec({&chF, &chC}, 2, 1, 1, 2, 30, 32, "r.16 G4.4 A4.4 C5.8", 28);
  // Rebuild.
  s[14] = sec({&chDm, &chBb}, 2, 2, 2, 2, 32, 30, "A4.6 D5.2 C5.4 A4.4 Bb4.4 A4.2 F4.10", 36);
  s[14].crashAtStart = true;
  s[15] = sec({&chGm, &chA}, 2, 2, 2, 2, 32, 30, "Bb4.4 D5.4 G5.6 F5.2 E5.8 C#5.4 A4.4", 36);
  s[15].rollAtEnd = true;
  // Last full grooves: the theme an octave up.
  s[16] = sec({&chDm, &chBb}, 2, 3, 2, 2, 32, 28, "A5.6 D5.2 C5.4 A4.4 Bb4.4 D5.2 F5.10", 42);
  s[16].crashAtStart = true;
  s[17] = sec({&chF, &chC}, 2, 3, 2, 2, 32, 28, "A5.6 C5.2 D5.4 E5.4 D5.4 C5.2 G5.10", 42);
  // Finale: a flash on each downbeat, then the slowing last chord.
  s[18] = sec({&chBb, &chC}, 2, 3, 2, 2, 34, 30, "F5.8 D5.4 F5.4 G5.8 E5.4 C5.4", 44);
  s[18].accentRows = {0};
  s[19] = sec({&chDm, &chDm}, 2, 0, 1, 1, 38, 24, "A5.16 D5.16", 40);
  s[19].accentRows = {0};
  return s;
}

// ------------------------------------------------------------ XM writer ---

struct Writer {
  std::vector<uint8_t> bytes;
  void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { orvane::appendLe16(bytes, static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { orvane::appendLe32(bytes, v); }
  void text(const std::string& s, size_t width, char pad) {
    for (size_t i = 0; i < width; ++i)
      u8(i < s.size() ? static_cast<uint8_t>(s[i]) : static_cast<uint8_t>(pad));
  }
};

std::vector<uint8_t> pack(const Pattern& p) {
  std::vector<uint8_t> out;
  for (const auto& row : p.cells)
    for (const Cell& c : row) {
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

std::vector<uint8_t> writeXm(const std::array<Pattern, patternCount>& patterns,
                             const std::vector<Instrument>& ins) {
  Writer w;
  w.text("Extended Module: ", 17, ' ');
  w.text(orvane::songTitle, 20, ' ');
  w.u8(0x1A);
  w.text(orvane::xmTrackerName, 20, ' ');
  w.u16(0x0104);
  w.u32(276);
  w.u16(orders.size());
  w.u16(0);
  w.u16(channels);
  w.u16(patternCount);
  w.u16(static_cast<unsigned>(ins.size()));
  w.u16(1);  // linear frequency table
  w.u16(12);
  w.u16(125);
  for (size_t i = 0; i < 256; ++i) w.u8(i < orders.size() ? orders[i] : 0);
  for (const Pattern& p : patterns) {
    const std::vector<uint8_t> packed = pack(p);
    w.u32(9);
    w.u8(0);
    w.u16(rows);
    w.u16(static_cast<unsigned>(packed.size()));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
  }
  for (const Instrument& i : ins) writeInstrument(w, i);
  return w.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-song OUT.xm\n");
    return 2;
  }
  const auto timing = solveTiming();
  const auto sections = score();
  std::array<Pattern, patternCount> patterns{};
  for (int p = 0; p < patternCount; ++p) {
    Pattern& pattern = patterns[static_cast<size_t>(p)];
    pattern = compose(sections[static_cast<size_t>(p)]);
    const Timing& t = timing[static_cast<size_t>(p)];
    // Speed and tempo on the channels whose effect column the score leaves
    // free.
    effect(pattern, 0, chPadA, 0x0F, static_cast<uint8_t>(t.speed));
    for (int r = 0; r < rows; ++r)
      if (const int bpm = tempoCommand(p, r, t)) effect(pattern, r, chPadB, 0x0F, static_cast<uint8_t>(bpm));
  }
  // The last chord lets go before the song ends.
  patterns[19].cells[56][chPadA].note = keyOff;
  patterns[19].cells[56][chPadB].note = keyOff;
  patterns[19].cells[56][chLead].note = keyOff;

  for (const Cue& c : flashCues) {
    bool hit = false;
    for (int a : sections[orders[static_cast<size_t>(c.order)]].accentRows) hit |= a == c.row;
    if (!hit) {
      std::fprintf(stderr, "flash cue %d falls on order %d row %d, where the score has no hit\n", c.time,
                   c.order, c.row);
      return 1;
    }
  }
  const double worst = errors(timing).worst;
  double shortest = 1e9;
  for (int rate : deviceRates) shortest = std::min(shortest, rowTimes(timing, rate).end);
  if (shortest * unitsPerSecond < sceneBounds.back() + 2) {
    std::fprintf(stderr, "the song ends at %.2f s, before the show\n", shortest);
    return 1;
  }

  const std::vector<uint8_t> xm = writeXm(patterns, makeInstruments());
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(xm.data(), 1, xm.size(), f) != xm.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes, at least %.2f s; scenes and flashes within %.3f s at every device rate\n",
              argv[1], xm.size(), shortest, worst);
  return 0;
}
