// The score of "Slow Orbit Over Haze", D minor, lifting to E minor for its
// last three scenes. The order table's repeats are the song's form: the
// verse (patterns 5 and 7) comes three times, the climax (10 and 11) and the
// E-minor chorus (16 and 17) twice, the finale's hit bar (18) twice. The
// score is written along the orders, through the grid, so a phrase may run
// across a pattern's end; what a repeated pattern holds is written once.
//
// The climax's bars begin four rows into their patterns and the finale's
// five, so that each flash's white peak lands on a downbeat: each hit bar
// (the whole band and a crash) follows a bar pulled back to pads and lead,
// and the flash's rise is a snare roll and a bass slide into the hit.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "tools/song/song.h"

namespace song {
namespace {

constexpr uint8_t keyOff = 97;
enum Fx : uint8_t {
  fxArpeggio = 0x0,
  fxPortaUp = 0x1,
  fxTonePorta = 0x3,
  fxVibrato = 0x4,
  fxPan = 0x8,
  fxVolSlide = 0xA,
  fxExtended = 0xE,
  fxGlobalVolume = 0x10,
  fxGlobalVolumeSlide = 0x11,
  fxPanSlide = 0x19,
  fxRetrig = 0x1B,
};
constexpr uint8_t fineVolUp = 0xA0, fineVolDown = 0xB0, noteDelay = 0xD0;  // with fxExtended

// The balance of the parts over the levels the score writes, by
// instrument: drums and bass carry, the pads sit under the lead.
constexpr double mix[9] = {1.0, 1.0, 1.4, 1.1, 2.0, 0.9, 0.66, 0.73, 1.3};

struct Song {
  Grid grid;
  void note(int g, int ch, int n, uint8_t ins, int volume) {
    Cell* c = grid.at(g, ch);
    if (!c) return;
    c->note = static_cast<uint8_t>(n);
    c->instrument = ins;
    c->volume = static_cast<uint8_t>(0x10 + std::clamp(static_cast<int>(volume * mix[ins] + 0.5), 0, 64));
  }
  void off(int g, int ch) {
    if (Cell* c = grid.at(g, ch)) *c = Cell{}, c->note = keyOff;
  }
  void clear(int g, int ch) {
    if (Cell* c = grid.at(g, ch)) *c = Cell{};
  }
  void fx(int g, int ch, uint8_t effect, uint8_t param) {
    if (Cell* c = grid.at(g, ch)) c->effect = effect, c->param = param;
  }
  bool hasFx(int g, int ch) {
    const Cell* c = grid.at(g, ch);
    return c && (c->effect || c->param);
  }
  bool hasNote(int g, int ch) {
    const Cell* c = grid.at(g, ch);
    return c && c->note;
  }
  // An effect on whichever channel of the row has its effect column free.
  void command(int g, uint8_t effect, uint8_t param) {
    for (int ch : {chLead, chKeys, chPadB, chPadA, chBass, chHat, chSnare, chKick})
      if (!hasFx(g, ch)) return fx(g, ch, effect, param);
  }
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
  int root = -1;               // pitch class, C = 0
  std::vector<int> intervals;  // from the root, the root first
  int pc(size_t k) const { return (root + intervals[k]) % 12; }
  bool has(int interval) const {
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
  }
  int third() const { return has(3) ? pc(1) : has(4) ? (root + 4) % 12 : (root + 5) % 12; }
  int seventh() const { return has(10) ? (root + 10) % 12 : has(11) ? (root + 11) % 12 : (root + 7) % 12; }
  bool minor() const { return has(3); }
  bool operator==(const Chord& o) const { return root == o.root && intervals == o.intervals; }
};

Chord chord(const std::string& name) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
  int pc = base[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') ++pc, ++i;
  if (i < name.size() && name[i] == 'b') --pc, ++i;
  const std::string kind = name.substr(i);
  Chord c;
  c.root = (pc + 12) % 12;
  if (kind == "m9")
    c.intervals = {0, 3, 7, 10, 14};
  else if (kind == "m7")
    c.intervals = {0, 3, 7, 10};
  else if (kind == "maj7")
    c.intervals = {0, 4, 7, 11};
  else if (kind == "maj9")
    c.intervals = {0, 4, 7, 11, 14};
  else if (kind == "add9")
    c.intervals = {0, 4, 7, 14};
  else if (kind == "madd9")
    c.intervals = {0, 3, 7, 14};
  else if (kind == "7")
    c.intervals = {0, 4, 7, 10};
  else if (kind == "7sus4")
    c.intervals = {0, 5, 7, 10};
  else if (kind == "m")
    c.intervals = {0, 3, 7};
  else
    c.intervals = {0, 4, 7};
  return c;
}

std::vector<Chord> chords(std::initializer_list<const char*> names) {
  std::vector<Chord> list;
  for (const char* n : names) list.push_back(chord(n));
  return list;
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
  int step = 2;  // rows per sixteenth
  Chord harmony = chord("Dm9");
  int drums = 0;         // 0 none, 1 hats, 2 half-time, 3 groove, 4 drive, 5 soft offbeat hats
  int fill = 0;          // 0 none, 1 sixteenth snares, 2 retriggered build
  int bass = 0;          // 0 none, 1 held, 2 octave eighths, 3 syncopated, 4 driving eighths
  int keys = 0;          // 0 none, 1 eighths, 2 sixteenths, 3 arpeggio effect, 4 offbeat stabs
  int pad = 0;           // pad volume, 0 none
  double drive = 1;      // drum, bass and keys level
  double keysLevel = 1;  // the keys' own share of it
  double bassLevel = 1;  // the bass's
  bool answer = false;   // the second bar of a pair: the drums vary
  int kit = 0;           // which of the groove's kick and open-hat figures, one per pattern
  int pedal = -1;        // a pitch class the bass holds instead of the root, if any
  int nextPedal = -1;    // the same for the next bar, which the bass glides into
  bool drift = false;    // the first pad voice keeps the panning it slides to
  Chord next;            // the chord the next bar brings, if any
};

// The rows of the snare roll into each hit.
constexpr int riseRows = 5;

struct Player {
  explicit Player(Song& s) : song(s) {}
  Song& song;
  std::vector<int> crashes;  // rows of crashes on the hat channel, which the hats leave ringing
  std::vector<int> drops;    // first rows of the bars pulled back before a hit
  std::vector<int> hits;     // rows where the whole band hits
  static constexpr int padACentre = 45, padBCentre = 52;  // G#3 and D#4: the pads fill the low middle
  int padA = padACentre, padB = padBCentre;               // voice leading of the two pad voices
  Chord lastPad;

  // The band's groove: drums, octave bass, keys, pads under the lead.
  static Bar groove() {
    Bar b;
    b.drums = 3, b.bass = 2, b.keys = 2, b.pad = 36, b.drive = 0.95;
    return b;
  }

  bool ringing(int g) const {
    for (int c : crashes)
      if (g >= c && g < c + 16) return true;
    return false;
  }

  void hat(int g, int n, int level) {
    if (!ringing(g)) song.note(g, chHat, n, insHat, level);
  }

  void drums(const Bar& b) {
    const auto v = [&](int level) { return static_cast<int>(level * b.drive + 0.5); };
    for (int s = 0; s < 16; ++s) {
      const int g = b.start + s * b.step;
      const bool filling = (b.fill == 1 && s >= 12) || (b.fill == 2 && s >= 8);
      switch (b.drums) {
        case 1:
          if (s % 4 == 2) hat(g, note("C4"), v(34));
          break;
        case 5:
          if (s % 4 == 2) hat(g, note("C4"), v(24));
          break;
        case 6:
          // The beat kept under a pulled-back bar: the kick on every beat at
          // a steady level, snare and hats light.
          if (s % 4 == 0) song.note(g, chKick, note("C4"), insKick, 56);
          if (s == 4 || s == 12) song.note(g, chSnare, note("C4"), insSnare, v(46));
          hat(g, note("C4"), v(s == 4 || s == 12 ? 10 : s % 4 == 2 ? 40 : (s % 2 == 0 ? 28 : 18)));
          break;
        case 2:
          if (s == 0) song.note(g, chKick, note("C4"), insKick, v(62));
          if (s == 10) song.note(g, chKick, note("C4"), insKick, v(48));
          if (s == 8 && !filling) song.note(g, chSnare, note("C4"), insSnare, v(58));
          if (s % 2 == 0) hat(g, note("C4"), v(s == 8 ? 10 : s % 4 == 2 ? 44 : 28));
          break;
        case 3:
        case 4: {
          const bool drive = b.drums == 4;
          // Driving, the kick is on every beat, with a push before the next.
          // Each pattern of the groove has its own kick figure, so that the
          // repeated verse does not play the drums of the scenes before it;
          // bits are sixteenths, the second of each pair for the answering bar.
          static constexpr uint16_t kicks[6][2] = {{0x0441, 0x0509}, {0x0941, 0x4449}, {0x0481, 0x0905},
                                                   {0x2441, 0x8509}, {0x0449, 0x4541}, {0x1441, 0x0909}};
          const uint16_t figure = kicks[b.kit % 6][b.answer ? 1 : 0];
          const bool kickHere = drive ? (s % 4 == 0 || s == (b.answer ? 11 : 14)) : ((figure >> s) & 1) != 0;
          // Under the backbeat the kick is lighter, so that no row of the
          // groove piles up as loud as a hit.
          if (kickHere)
            song.note(g, chKick, note("C4"), insKick, v(s == 0 ? 64 : s == 4 || s == 12 ? 48 : 58));
          if ((s == 4 || s == 12) && !filling) song.note(g, chSnare, note("C4"), insSnare, v(62));
          if (s == 7 && !filling) {
            song.note(g, chSnare, note("C4"), insSnare, v(26));
            song.fx(g, chSnare, fxExtended, noteDelay | 3);
          }
          if (s == 15 && !filling) song.note(g, chSnare, note("C4"), insSnare, v(drive ? 30 : 24));
          // Driving, ghost notes push into the second backbeat and a kick
          // answers on its "and": the drums, not the pads, fill the bar.
          if (drive && !filling && (s == 10 || s == 13))
            song.note(g, chSnare, note("C4"), insSnare, v(s == 10 ? 30 : 36));
          if (drive && (s == 6 || s == 15)) song.note(g, chKick, note("C4"), insKick, v(s == 6 ? 52 : 46));
          const int level = s % 4 == 2 ? 54 : (s % 2 == 0 ? 44 : 34);
          // Open hats on the offbeats of two and four, choked by the next.
          // The verse's patterns open the hats on every offbeat eighth.
          const bool everyOffbeat = !drive && b.kit >= 4;
          const bool offbeats = drive || everyOffbeat, late = b.answer || b.kit % 2 == 1;
          const bool open = offbeats ? s % 4 == 2 : late && s == 14;
          const bool choked = offbeats ? s % 4 == 3 : late && s == 15;
          // The hat steps back under the backbeat, so the snare's crack
          // stands clear of it.
          if (open)
            hat(g, openHatNote, v(44));
          else if (!choked)
            hat(g, note("C4"), v((s == 4 || s == 12) && !filling ? 12 : drive ? level + 6 : level));
          // The odd sixteenths come a tick late: a light swing.
          if (s % 2 == 1 && b.step == 2 && !choked && !ringing(g))
            song.fx(g, chHat, fxExtended, noteDelay | 1);
          break;
        }
        default:
          break;
      }
      if (b.fill == 1 && s >= 12) song.note(g, chSnare, note("C4"), insSnare, v(30 + 7 * (s - 12)));
      if (b.fill == 2 && s >= 8) {
        song.note(g, chSnare, note("C4"), insSnare, v(24 + 5 * (s - 8)));
        if (s >= 12) song.fx(g, chSnare, fxRetrig, static_cast<uint8_t>(s >= 14 ? 0x02 : 0x03));
      }
    }
  }

  void bass(const Bar& b) {
    Chord under = b.harmony;
    if (b.pedal >= 0) under.root = b.pedal;
    const int r = bassRoot(under);
    const auto v = [&](int level) { return static_cast<int>(level * b.drive * b.bassLevel + 0.5); };
    const auto at = [&](int s, int n, int level) {
      song.note(b.start + s * b.step, chBass, n, insBass, v(level));
    };
    const auto glide = [&](int s) {
      // Into the next bar's root, or the note it holds under it.
      const int g = b.start + s * b.step;
      Chord to = b.next;
      if (b.nextPedal >= 0) to.root = b.nextPedal;
      at(s, bassRoot(to), 46);
      song.fx(g, chBass, fxTonePorta, 0x18);
      song.fx(g + 1, chBass, fxTonePorta, 0x00);
    };
    const bool moves = b.next.root >= 0 && !(b.next == b.harmony) && b.next.root != b.harmony.root;
    switch (b.bass) {
      case 1:
        at(0, r, 56);
        break;
      case 2: {
        static const int shape[8] = {0, 0, 12, 0, 7, 0, 12, 0};
        for (int e = 0; e < 8; ++e) at(2 * e, r + shape[e], e % 2 == 0 ? 56 : 42);
        break;
      }
      case 3:
        at(0, r, 58), at(3, r, 44), at(6, r + 12, 46), at(8, r, 52), at(11, r + 7, 44);
        if (moves)
          glide(14);
        else
          at(14, r + 12, 46);
        break;
      case 4:
        for (int e = 0; e < 8; ++e) at(2 * e, e == 3 || e == 7 ? r + 12 : r, e % 2 == 0 ? 62 : 50);
        if (moves) glide(15);
        break;
      default:
        break;
    }
  }

  // Both pad voices move together on the chord's change, each to the
  // nearest of the chord's colour tones: the third and seventh, or the
  // ninth.
  void pads(const Bar& b) {
    if (b.pad == 0) {
      if (lastPad.root >= 0) song.off(b.start, chPadA), song.off(b.start, chPadB);
      lastPad = Chord{};
      return;
    }
    if (lastPad == b.harmony) return;
    voice(b.harmony, padA, padB);
    if (b.drift && lastPad.root >= 0) {
      // Without an instrument the note keeps the voice's panning.
      song.note(b.start, chPadA, padA, 0, b.pad);
    } else {
      song.note(b.start, chPadA, padA, insPad, b.pad);
      song.fx(b.start, chPadA, fxPan, 0x28);
    }
    song.note(b.start, chPadB, padB, insPad, b.pad - 2);
    song.fx(b.start, chPadB, fxPan, 0xD8);
    lastPad = b.harmony;
    // The upper voice moves ahead on the last beat: it glides to the note it
    // will hold in the next chord, an anticipation inside the bar.
    if (b.step == 2 && b.next.root >= 0 && !(b.next == b.harmony)) {
      int a = padA, upper = padB;
      voice(b.next, a, upper);
      const int g = b.start + 12 * b.step;
      if (upper != padB && !song.hasFx(g, chPadB) && !song.hasFx(g + 1, chPadB)) {
        song.note(g, chPadB, upper, 0, b.pad - 2);
        song.fx(g, chPadB, fxTonePorta, 0x06);
        song.fx(g + 1, chPadB, fxTonePorta, 0x00);
      }
    }
  }

  // The two pad voices for chord `c`, each moved from where it is to the
  // nearest of the chord's colour tones: the lower to the third or seventh,
  // the upper to another tone at least a tone above it.
  static void voice(const Chord& c, int& lower, int& upper) {
    const int a3 = nearest(c.third(), (lower + padACentre) / 2),
              a7 = nearest(c.seventh(), (lower + padACentre) / 2);
    lower = std::abs(a3 - lower) <= std::abs(a7 - lower) ? a3 : a7;
    int best = 0;
    for (size_t k = 1; k < c.intervals.size(); ++k) {
      const int n = nearest(c.pc(k), (upper + padBCentre) / 2);
      if (n - lower < 2 || (n - 1) % 12 == (lower - 1) % 12) continue;
      if (best == 0 || std::abs(n - upper) < std::abs(best - upper)) best = n;
    }
    upper = best ? best : lower + 7;
  }

  void keys(const Bar& b) {
    const Chord& c = b.harmony;
    std::vector<int> tones;
    int last = 60;
    for (size_t k = 0; k < c.intervals.size() && k < 4; ++k) {
      last = nearest(c.pc(k), last + 3);
      tones.push_back(last);
    }
    if (c.intervals.size() > 4) tones.back() = nearest(c.pc(4), tones[2] + 4);
    const auto v = [&](int level) { return static_cast<int>(level * b.drive * b.keysLevel + 0.5); };
    const auto at = [&](int s, int n, int level, bool left) {
      const int g = b.start + s * b.step;
      song.note(g, chKeys, n, insKeys, v(level));
      song.fx(g, chKeys, fxPan, left ? 0x48 : 0xB8);
    };
    const size_t count = tones.size();
    if (b.keys == 1)
      for (int e = 0; e < 8; ++e)
        at(2 * e, tones[static_cast<size_t>(e) % count], e % 4 == 0 ? 46 : 36, e % 2 == 0);
    if (b.keys == 2) {
      static const int order[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 2, 1, 3, 2, 1, 3, 2};
      for (int s = 0; s < 16; ++s)
        at(s, tones[static_cast<size_t>(order[s]) % count], s % 4 == 0 ? 36 : 27, s % 2 == 0);
    }
    if (b.keys == 3) {
      // Tracker arpeggios: one note a beat, the chord spun by the effect.
      const uint8_t spin = c.minor() ? 0x37 : 0x47;
      for (int q = 0; q < 4; ++q) {
        const int g = b.start + 4 * q * b.step;
        at(4 * q, tones[q % 2 == 0 ? 0 : 2], q == 0 ? 44 : 34, q % 2 == 0);
        for (int k = 1; k < 4 * b.step; ++k) song.fx(g + k, chKeys, fxArpeggio, spin);
        song.fx(g, chKeys, fxArpeggio, spin);
      }
    }
    if (b.keys == 4)
      for (int s : {2, 6, 10, 14})
        at(s, tones[static_cast<size_t>(s / 4 + 1) % count], s == 2 ? 44 : 38, s % 8 == 2);
  }

  void play(const Bar& b) {
    drums(b);
    bass(b);
    pads(b);
    keys(b);
  }

  // A crash on the hat channel; the hats leave it two beats to ring.
  void crash(int g, int volume) {
    song.note(g, chHat, note("C4"), insCrash, volume);
    crashes.push_back(g);
    for (int k = 1; k < 16; ++k) song.clear(g + k, chHat);
  }

  // The whole band on one row: crash, kick, snare, the bass on the root, the
  // pads struck again, the keys on the chord's top.
  // With `settle`, the pads, struck at `pad`, fall back to it after a beat.
  void hit(int g, const Chord& c, int pad = 56, int settle = 0) {
    hits.push_back(g);
    crash(g, 64);
    song.note(g, chKick, note("C4"), insKick, 64);
    song.note(g, chSnare, note("C4"), insSnare, 62);
    song.fx(g, chSnare, fxExtended, noteDelay | 1);
    song.note(g, chBass, bassRoot(c), insBass, 64);
    lastPad = Chord{};
    Bar b;
    b.start = g, b.harmony = c, b.pad = pad;
    pads(b);
    if (settle)
      for (int ch : {chPadA, chPadB})
        if (Cell* later = song.grid.at(g + 8, ch); later && !later->note)
          later->volume =
              static_cast<uint8_t>(0x10 + std::min(64, static_cast<int>(settle * mix[insPad] + 0.5)));
    // A second crash on the keys channel, on the other side and left to
    // ring, a semitone down so the two do not comb: the hit is a wall of
    // cymbal, which the hats do not cut.
    song.note(g, chKeys, note("B3"), insCrash, 64);
    song.fx(g, chKeys, fxPan, 0xC8);
  }

  // The rows before a hit, as the flash rises: the snare rolling faster and
  // louder, the bass sliding up an octave, kick and hats held back.
  void rise(int hitRow, int length, const Chord& from) {
    // The pads and the lead fall back under the roll, so the hit stands
    // over the rows just before it, not only over the bar.
    for (int ch : {chPadA, chPadB, chLead})
      if (Cell* held = song.grid.at(hitRow - length, ch); held && !held->note)
        held->volume = static_cast<uint8_t>(0x10 + 10);
    for (int k = 0; k < length; ++k) {
      const int g = hitRow - length + k;
      song.note(g, chSnare, note("C4"), insSnare, 22 + 26 * k / std::max(1, length - 1));
      // Thirty-seconds, one a row, then doubled for the last rows: the roll
      // stays on the groove's grid.
      if (k * 5 >= length * 2) song.fx(g, chSnare, fxRetrig, 0x03);
      song.clear(g, chHat);
      song.clear(g, chKick);
      if (k == 0)
        song.note(g, chBass, bassRoot(from), insBass, 54);
      else if (song.hasNote(g, chBass))
        song.clear(g, chBass);
      song.fx(g, chBass, fxPortaUp, 0x10);
    }
  }

  // The bar before a hit: the groove goes on, a step down, and thins to pads
  // and lead only in its last `open` rows, so that the hit lands on an open
  // floor.
  void drop(int start, const Chord& c, int pad, double drive = 0.8, int open = 8) {
    Bar b = groove();
    b.start = start, b.harmony = c, b.pad = pad, b.drive = drive, b.drums = 6, b.bass = 2, b.keys = 2;
    b.keysLevel = 0.75;
    play(b);
    const int thin = start + 32 - riseRows - open;
    song.off(thin, chBass);
    for (int g = thin; g < start + 32; ++g)
      for (int ch : {chKick, chBass, chKeys})
        if ((g > thin || ch != chBass) && (ch == chKeys || g < start + 32 - riseRows)) song.clear(g, ch);
    song.off(thin, chKeys);
    drops.push_back(start);
  }

  // A second chord halfway through a pulled-back bar: the pads move to it
  // and the bass takes its root, so the bar before a hit is not static.
  void turn(int g, const Chord& c, int pad) {
    Bar b;
    b.start = g, b.harmony = c, b.pad = pad;
    pads(b);
    song.note(g, chBass, bassRoot(c), insBass, 50);
  }

  // A bar that gathers towards what follows: snare eighths then sixteenths
  // growing, the kick on the beats, the pads swelling, the bass climbing
  // from the dominant.
  void riser(int start, const Chord& c) {
    Bar b;
    b.start = start, b.harmony = c, b.pad = 12, b.drive = 0.8;
    pads(b);
    song.off(start, chBass);
    for (int s = 0; s < 16; ++s) {
      const int g = start + 2 * s;
      if (s < 8 ? s % 2 == 0 : true) song.note(g, chSnare, note("C4"), insSnare, 4 + 2 * s);
      if (s >= 14) song.fx(g, chSnare, fxRetrig, 0x02);
      if (s % 8 == 0) song.note(g, chKick, note("C4"), insKick, 20);
      if (s % 2 == 1) hat(g, note("C4"), 16);
      if (s >= 12 && s % 2 == 0) song.note(g, chBass, bassRoot(c) + (s - 12), insBass, 20);
    }
    for (int r = 1; r < 32; ++r) {
      song.fx(start + r, chPadA, fxExtended, fineVolUp | 1);
      song.fx(start + r, chPadB, fxExtended, fineVolUp | 1);
    }
  }

  // The lead shadowed on the keys channel over rows [from, to), glides and
  // all, `below(note)` semitones under each of its notes.
  template <class Below>
  void shadowLead(int from, int to, int volume, Below below) {
    for (int g = from; g < to; ++g) {
      const Cell* lead = song.grid.at(g, chLead);
      if (!lead || !lead->note) continue;
      if (lead->note == keyOff) {
        song.off(g, chKeys);
        continue;
      }
      song.note(g, chKeys, lead->note - below(lead->note), insLead, volume);
      song.fx(g, chKeys, lead->effect == fxTonePorta ? fxTonePorta : fxPan,
              lead->effect == fxTonePorta ? lead->param : 0x60);
    }
  }

  // A third below, in the minor key on `tonic`: a second voice in the
  // climaxes that moves with the line without doubling it. The raised
  // leading tone takes the dominant's root under it.
  void thirdBelow(int from, int to, int tonic, int volume) {
    shadowLead(from, to, volume, [tonic](int note) {
      static constexpr int minorScale[7] = {0, 2, 3, 5, 7, 8, 10};
      const int degree = (note - 1 - tonic + 120) % 12;
      int below = 4;  // the leading tone: a major third, to the fifth
      for (int k = 0; k < 7; ++k)
        if (minorScale[k] == degree) below = degree - minorScale[(k + 5) % 7] + (k < 2 ? 12 : 0);
      return below;
    });
    if (!song.hasNote(to, chKeys)) song.off(to, chKeys);
  }

  // An octave below.
  void octaveBelow(int from, int to, int volume) {
    shadowLead(from, to, volume, [](int) { return 12; });
  }

  // The lead steps back in the pulled-back bars, so the hit after them is
  // the band's, not the melody's.
  void softenDrops() {
    for (int start : drops)
      for (int g = start; g < start + 32; ++g)
        if (Cell* c = song.grid.at(g, chLead); c && c->instrument == insLead && c->volume > 0x10)
          c->volume = static_cast<uint8_t>(0x10 + (c->volume - 0x10) * 3 / 5);
  }

  // A bass note on a kick's row comes a tick after it, so the two lows do
  // not pile their peaks on one sample; not on a pattern's first row, whose
  // effect columns carry its speed, tempo and level.
  void bassAfterKicks() {
    for (int g = 0; g < totalRows; ++g) {
      if (g % rows == 0) continue;
      Cell* bass = song.grid.at(g, chBass);
      if (bass->note && bass->note != keyOff && song.hasNote(g, chKick) && !song.hasFx(g, chBass))
        song.fx(g, chBass, fxExtended, noteDelay | 1);
    }
  }

  // The bass makes room for each kick from the groove on: on the kick's row
  // it drops to half and climbs back over the next two rows, as a
  // compressor keyed by the kick would pull it down.
  void duckBassUnderKicks(int from) {
    int level = 0;  // the bass's volume, 0 when it is silent
    for (int g = from; g < totalRows; ++g) {
      Cell* bass = song.grid.at(g, chBass);
      if (bass->note == keyOff) level = 0;
      if (bass->note && bass->note != keyOff) level = bass->volume ? bass->volume - 0x10 : 64;
      const Cell* kick = song.grid.at(g, chKick);
      if (!level || !kick->note || kick->note == keyOff || kick->volume < 0x10 + 36) continue;
      if (std::find(hits.begin(), hits.end(), g) != hits.end()) continue;
      const int low = level / 2;
      bass->volume = static_cast<uint8_t>(0x10 + low);
      const int climb = std::min(15, (level - low) / 10);
      for (int k = 1; k <= 2; ++k) {
        Cell* next = song.grid.at(g + k, chBass);
        const Cell* nextKick = song.grid.at(g + k, chKick);
        if (!next || next->note || next->volume || (nextKick && nextKick->note)) break;
        next->volume = static_cast<uint8_t>(0x70 + climb);
      }
    }
  }

  // A melody as "NOTE.steps" tokens ("r" rests, "~" glides in); held notes
  // get vibrato after their first beat. With `echo`, the keys channel
  // repeats it `echo` rows later, softer and on the other side.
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
        if (echo) song.off(at + echo, chKeys);
      } else {
        const int n = note(token.substr(0, dot)) + transpose;
        // Accents: a note on the bar's downbeat leans in, a passing
        // sixteenth is lighter.
        const int accent = (at - g0) % (16 * step) == 0 ? 4 : (length <= step ? -10 : 0);
        song.note(at, chLead, n, insLead, volume + accent);
        song.fx(at, chLead, glide ? fxTonePorta : fxPan, glide ? 0x20 : 0x98);
        if (glide) song.fx(at + 1, chLead, fxTonePorta, 0x00);
        for (int r = 4 * step; r < length; ++r)
          song.fx(at + r, chLead, fxVibrato, r < 6 * step ? 0x23 : 0x34);
        if (echo) {
          song.note(at + echo, chKeys, n, insLead, volume * 2 / 5);
          song.fx(at + echo, chKeys, fxPan, 0x30);
        }
      }
      at += length;
    }
  }
};

// ------------------------------------------------------------ the score ---

constexpr int order(int o) { return o * rows; }
// Bar k from order 3 on, two to a pattern.
constexpr int mainBar(int k) { return order(3) + 32 * k; }
constexpr int climaxBar(int k) { return order(14) + climaxOffset + 32 * k; }
constexpr int finaleBar(int f) { return order(26) + finaleOffset + 32 * f; }

// The climax's hook is first heard here, smaller: the leap of a fifth, then a
// fall back by step where the climax leaps on to the octave.
const std::string themeA =
    "D5.2 A5.3 G5.1 F5.4 E5.2 D5.4 | Bb4.4 A4.2 F4.6 D4.4 | C5.2 G5.3 F5.1 E5.4 D5.2 C5.4 | D5.4 C5.2 G4.6 "
    "E4.4";
// The verse is a call (pattern 5), opening with the hook of scene 2, and its
// answer a step lower (pattern 7), opened by a sixteenth pickup and closing
// on the dominant.
const std::string verseCall =
    "D5.2 A5.3 G5.1 F5.4 E5.2 D5.4 | G5.3 F5.1 D5.2 C5.2 ~D5.6 r.2 | "
    "r.2 Bb4.1 C5.1 D5.4 C5.2 Bb4.2 G5.4 | ~E5.6 F5.1 E5.1 C#5.4 A4.2 r.2";
const std::string themeB =
    "D5.4 G5.4 F5.2 D5.2 Bb4.4 | A4.8 F4.4 A4.4 | D5.4 F5.4 Bb5.4 A5.2 G5.2 | A5.10 G5.2 F5.2 E5.2";

// Global volume by pattern: the arc from the opening haze to the climaxes.
// Pattern 5's entry is not written: it plays at the level it comes in at.
// Scenes 9 to 11 stay under the finale, so that it is the song's biggest moment.
constexpr std::array<uint8_t, patternCount> patternLevel = {60, 60, 60, 43, 43, 52, 64, 53, 44, 47,
                                                            64, 64, 64, 64, 64, 64, 64, 64, 64, 64};

}  // namespace

Grid compose(const RowTimes& times) {
  Song song;
  Player play(song);
  // A run of bars with one arrangement.
  const auto run = [&](int first, const std::vector<Chord>& harmony, Bar style) {
    for (size_t i = 0; i < harmony.size(); ++i) {
      Bar b = style;
      b.start = mainBar(first + static_cast<int>(i));
      b.harmony = harmony[i];
      b.answer = i % 2 == 1;
      b.kit = (first + static_cast<int>(i)) / 2;
      // The verse's answer holds the dominant under its minor fourth.
      if (first + static_cast<int>(i) == 10) b.pedal = 9;
      if (first + static_cast<int>(i) == 9) b.nextPedal = 9;
      b.next = i + 1 < harmony.size() ? harmony[i + 1] : Chord{};
      if (i + 1 < harmony.size()) b.fill = 0;
      play.play(b);
    }
  };

  // Opening, speed 12, a sixteenth a row: the haze swells in, a distant
  // fragment of the theme with its echo, then the pulse gathers.
  {
    const auto harmony = chords({"Dm9", "Dm9", "Bbmaj7", "Bbmaj7", "Fmaj7", "Fmaj7", "Cadd9", "Cadd9", "Dm9",
                                 "Bbmaj7", "Gm9", "A7sus4"});
    for (int i = 0; i < 12; ++i) {
      Bar b;
      b.start = 16 * i;
      b.step = 1;
      b.harmony = harmony[static_cast<size_t>(i)];
      b.pad = i < 2 ? 16 : 56;
      b.bass = i >= 4 ? 1 : 0;
      b.keys = i >= 6 ? 3 : 0;
      b.drums = i >= 10 ? 2 : (i >= 4 ? 1 : 0);
      b.drive = 0.75 + 0.03 * i;
      play.play(b);
    }
    // The pads swell from almost nothing over the first two bars.
    for (int r = 1; r < 32; ++r) {
      song.fx(r, chPadA, fxExtended, fineVolUp | 1);
      song.fx(r, chPadB, fxExtended, fineVolUp | 1);
    }
    play.melody(32, 1, "r.4 A4.6 D5.2 ~C5.8 r.4 | A4.8 G4.4 F4.4 | E4.12 r.4", 0, 48, 6);
    play.melody(128, 1, "D5.4 F5.4 A5.8 | G5.8 F5.4 E5.4 | D5.6 C#5.2 E5.8 r.16", 0, 52);
    // The last bar rises into the first groove.
    for (int s = 0; s < 8; ++s) song.note(176 + 8 + s, chSnare, note("C4"), insSnare, 24 + 5 * s);
    song.fx(188, chSnare, fxRetrig, 0x04);
    song.fx(190, chSnare, fxRetrig, 0x03);
    for (int r = 184; r < 192; ++r) song.fx(r, chBass, fxPortaUp, 0x02);
  }

  const Bar groove = Player::groove();

  // Scene 2: the theme, first time.
  run(0, chords({"Dm9", "Bbmaj7", "Fmaj7", "Cadd9"}), [&] {
    Bar b = groove;
    b.fill = 1, b.keys = 1, b.drive = 0.85, b.pad = 32;
    return b;
  }());
  play.hit(order(3), chord("Dm9"), 60, 32);
  play.melody(mainBar(0), 2, themeA, 0, 44);

  // Scene 3: the second theme over syncopated bass.
  run(4, chords({"Gm9", "Dm9", "Bbmaj7", "A7"}), [&] {
    Bar b = groove;
    // The syncopated bass a step back: the grooves are not to be heavier
    // than the climaxes.
    b.bass = 3, b.fill = 2, b.drive = 0.9, b.bassLevel = 0.85;
    return b;
  }());
  play.melody(mainBar(4), 2, themeB, 0, 46);

  // The verse (patterns 5 and 7): scenes 4 and 5, and again after the
  // breakdown. The theme turns towards the dominant over a counter-line,
  // and a build at its end leads into whatever comes next.
  run(8, chords({"Dm9", "Bbmaj7", "Gm9", "A7"}), [&] {
    Bar b = groove;
    b.drums = 3, b.bass = 3, b.keys = 0, b.fill = 2, b.drive = 1.0, b.bassLevel = 0.85;
    return b;
  }());
  play.crash(mainBar(8), 52);
  play.melody(mainBar(8), 2, verseCall, 0, 48);
  {
    const char* counter[8] = {"F4", "E4", "D4", "F4", "D4", "G4", "E4", "C#4"};
    for (int h = 0; h < 8; ++h) {
      const int g = mainBar(8) + 16 * h;
      song.note(g, chKeys, note(counter[h]) + 12, insKeys, 36);
      song.fx(g, chKeys, fxPan, h % 2 ? 0x30 : 0xC0);
      song.note(g + 6, chKeys, note(counter[h]), insKeys, 26);
    }
  }

  // Scene 6 opens with the breakdown (pattern 6): no drums, the pads drift
  // across, the lead alone with its echo; the verse then builds again.
  {
    Bar calm;
    calm.pad = 34, calm.bass = 1, calm.drive = 0.7;
    // A turnaround, bVI to bVII, back into the verse's D minor.
    const auto harmony = chords({"Bbmaj7", "Cadd9"});
    for (int i = 0; i < 2; ++i) {
      Bar b = calm;
      b.start = order(11) + 32 * i;
      b.harmony = harmony[static_cast<size_t>(i)];
      b.drift = i == 1;
      if (i == 1) b.drums = 1;
      play.play(b);
    }
    for (int r = 1; r < 32; r += 2) song.fx(order(11) + r, chPadA, fxPanSlide, 0x10);
    for (int r = 33; r < 64; r += 2) song.fx(order(11) + r, chPadA, fxPanSlide, 0x01);
    play.melody(order(11), 2, "r.8 F5.8 | E5.12 r.4", 0, 44);
    // A third pad voice on the keys channel: the chords in four parts.
    song.note(order(11), chKeys, note("C5"), insPad, 26);
    song.fx(order(11), chKeys, fxPan, 0x80);
    song.note(order(11) + 32, chKeys, note("G4"), insPad, 26);
    // The pulse returns in the last beats.
    for (int s = 8; s < 16; ++s) {
      const int g = order(11) + 32 + 2 * s;
      if (s % 2 == 0) song.note(g, chKick, note("C4"), insKick, 40 + 3 * s);
      song.note(g, chSnare, note("C4"), insSnare, 14 + 3 * s);
    }
  }

  // Scene 7, the climax (patterns 10 and 11, twice): hit bars on Dm9 and on
  // C, the flat seventh the verses never lean on, each followed by a bar a step down that thins out only in
  // its last rows, and the rise into the next hit.
  {
    const auto harmony = chords({"Dm9", "Bbmaj7", "Cadd9", "A7"});
    for (int k = 0; k < 4; ++k) {
      const Chord& c = harmony[static_cast<size_t>(k)];
      const Chord& next = harmony[static_cast<size_t>((k + 1) % 4)];
      if (k % 2 == 0) {
        Bar b = groove;
        b.start = climaxBar(k), b.harmony = c, b.next = next;
        // The pads well under the lead: the drums and the hook carry the hit.
        b.drums = 4, b.bass = 4, b.keys = 0, b.pad = 56, b.drive = 1.0;
        play.play(b);
        play.hit(climaxBar(k), c, 64, 44);
      } else {
        play.drop(climaxBar(k), c, 26, 0.8);
        // B-flat turns to G minor halfway, so the C of the next hit comes
        // as a dominant's dominant would; A7 holds, the bar before D minor.
        if (k == 1) play.turn(climaxBar(k) + 16, chord("Gm9"), 26);
        play.rise(climaxBar(k + 1), riseRows, k == 1 ? chord("Gm9") : c);
      }
    }
    // The climax's hook: the cell of the verses, struck from its top note,
    // held on each flash, falling to the fifth and leaping back to it; the
    // second time from the top E over C. Each is answered after a breath by
    // a syncopated line of its own rhythm in the bar pulled back, the second
    // time over the dominant.
    play.melody(climaxBar(0), 2,
                "D6.4 A5.2 G5.1 F5.1 A5.2 D6.6 | r.2 C6.1 Bb5.1 A5.2 F5.1 G5.3 A5.1 ~Bb5.3 r.2 | "
                "E6.4 G5.2 D6.1 C6.1 G5.2 E6.6 | r.2 E6.1 D6.1 C#6.2 A5.1 Bb5.3 A5.1 ~E5.3 r.2",
                0, 70);
    for (int k : {0, 2}) play.thirdBelow(climaxBar(k) + 1, climaxBar(k) + 32, 2, 40);
  }

  // Scene 8: sprites; the drums fall away, tracker arpeggios carry, the
  // lead sings a fragment with glides.
  {
    Bar air;
    air.drums = 1, air.bass = 1, air.keys = 3, air.pad = 48, air.drive = 1.0;
    for (int i = 0; i < 4; ++i) {
      Bar b = air;
      b.start = order(18) + 32 * i;
      b.harmony = chords({"Bbmaj7", "Cadd9", "Dm9", "Dm9"})[static_cast<size_t>(i)];
      play.play(b);
    }
    play.crash(order(18), 40);
    // A quiet line of its own over the arpeggios, the hook's fall in its
    // third bar.
    play.melody(order(18), 2,
                "F5.3 E5.1 D5.2 C5.2 D5.4 A4.4 | G4.2 A4.1 C5.1 E5.4 D5.2 C5.2 G4.4 | "
                "A4.3 D5.1 F5.4 E5.2 D5.2 A5.4 | ~G5.6 F5.2 D5.8",
                0, 46);
  }

  // Scene 9: rebuilding on half-time drums, a new line over the second theme.
  {
    Bar b0 = groove;
    b0.drums = 2, b0.bass = 3, b0.keys = 1, b0.pad = 40, b0.drive = 1.0, b0.keysLevel = 0.75;
    // The third bar borrows E-flat major, the Neapolitan, on its way to the
    // dominant: the one chord of the song from outside its key.
    const auto harmony = chords({"Gm9", "Dm9", "Ebmaj7", "A7"});
    for (int i = 0; i < 4; ++i) {
      Bar b = b0;
      b.start = order(20) + 32 * i;
      b.harmony = harmony[static_cast<size_t>(i)];
      b.next = i < 3 ? harmony[static_cast<size_t>(i) + 1] : Chord{};
      b.fill = i == 3 ? 2 : 0;
      play.play(b);
    }
    play.melody(order(20), 2,
                "G4.2 A4.2 Bb4.4 D5.4 C5.4 | A4.6 F4.2 A4.8 | Bb4.2 C5.2 D5.4 F5.4 D5.4 | ~E5.6 C#5.2 A4.8",
                0, 56);
  }

  // Scenes 10 and 11: the chorus lifted to E minor (patterns 16 and 17,
  // twice), full drive; its last bar stops for the lead alone, before the
  // chorus again or the finale.
  {
    const auto harmony = chords({"Em9", "Cmaj7", "Am9", "B7"});
    for (int i = 0; i < 3; ++i) {
      Bar b = groove;
      b.start = order(22) + 32 * i;
      b.harmony = harmony[static_cast<size_t>(i)];
      b.next = harmony[static_cast<size_t>(i) + 1];
      // A step under the finale: keys in eighths, the pads low.
      b.drums = 4, b.bass = 4, b.keys = 1, b.pad = 34, b.drive = 1.0, b.keysLevel = 0.7;
      b.answer = i % 2 == 1;
      play.play(b);
    }
    play.crash(order(22), 56);
    play.riser(order(22) + 96, chord("B7"));
    // The answer to the climax's hook: it starts from the top the hook
    // reached and falls, through the ninth, to land on the leading tone.
    play.melody(order(22), 2,
                "B5.3 A5.1 G5.2 E5.2 F#5.2 G5.6 | E5.2 D5.1 E5.1 G5.4 C6.6 B5.2 | "
                "A5.3 G5.1 E5.2 C6.2 B5.2 A5.6 | F#5.2 G5.1 A5.1 B5.4 D#5.6 F#5.2",
                0, 56);
  }

  // Scene 12, the finale: the rise into each hit fills the first five rows
  // of patterns 18 and 19, each hit bar is followed by a bar pulled back;
  // the third hit is the last chord, which fades before the show ends.
  {
    const Chord em = chord("Em9"), c = chord("Cmaj7"), b7 = chord("B7");
    play.rise(finaleBar(0), riseRows, b7);
    Bar full = groove;
    full.start = finaleBar(0), full.harmony = em, full.next = c;
    full.drums = 4, full.bass = 4, full.keys = 0, full.pad = 60, full.drive = 1.05;
    play.play(full);
    play.hit(finaleBar(0), em, 66, 44);
    // The finale's answer bar keeps more of the beat than the climax's, and
    // has a cadence of its own: C, then D halfway, the flat sixth and seventh
    // climbing back to the tonic through the rise's dominant.
    play.drop(finaleBar(1), c, 34, 0.8);
    play.turn(finaleBar(1) + 16, chord("Dadd9"), 34);
    // The finale's own hook: the climax's cell in E minor, from the top E
    // held on the flash; the answer climbs an octave over the scene 7
    // statement instead of falling.
    play.melody(finaleBar(0), 2, "E6.4 B5.2 A5.1 G5.1 B5.2 E6.6 | r.1 E6.1 F#6.1 G6.1 A6.2 G6.1 E6.1 ~F#6.8",
                0, 78);
    // The last statement doubled an octave below on the keys channel, not
    // shadowed: the finale's line is the fullest of the song.
    play.octaveBelow(finaleBar(0) + 1, finaleBar(0) + 64, 36);
    // The band stops for the last five rows before each rise, so the rise
    // starts out of a hush, not out of silence: the pads and the lead's last
    // note ring on softly.
    const int hush = order(26) + rows - riseRows;
    for (int r = hush; r < hush + riseRows; ++r)
      for (int ch : {chKick, chSnare, chHat, chBass, chKeys}) song.clear(r, ch);
    song.fx(hush, chKeys, fxExtended, 0xC0);
    for (int ch : {chPadA, chPadB, chLead})
      if (Cell* held = song.grid.at(hush, ch))
        held->volume = static_cast<uint8_t>(0x10 + (ch == chLead ? 20 : 12));
    play.rise(finaleBar(2), riseRows, b7);

    // The last chord, on the sixth row of the last order: E minor after the
    // dominant of the rise. It is released at 165.8 s and fades out on the
    // instruments' own release, gone before the show's last frame.
    const int g = order(28) + finaleOffset;
    play.rise(g, riseRows, b7);
    play.hit(g, chord("Em"), 84);
    // Under the last chord's full pads the kick steps back: the chord is
    // the event, and the peak stays clear of full scale.
    song.note(g, chKick, note("C4"), insKick, 48);
    // The band rides the last chord out at half time for a bar.
    for (int s = 1; s < 16; ++s) {
      const int at = g + 2 * s;
      if (s % 8 == 0 || s == 6) song.note(at, chKick, note("C4"), insKick, 62 - s);
      if (s % 8 == 4) song.note(at, chSnare, note("C4"), insSnare, 62 - s);
      if (s >= 8) play.hat(at, note("C4"), (s % 2 ? 30 : 44) - s);
    }
    song.note(g, chLead, note("E5"), insLead, 66);
    song.fx(g, chLead, fxPan, 0x98);
    const auto& last = times.start[28];
    int release = finaleOffset + 1;
    while (release + 1 < rows && last[static_cast<size_t>(release)] < 165.8) ++release;
    for (int ch : {chBass, chPadA, chPadB, chKeys, chLead}) song.off(order(28) + release, ch);
  }

  play.softenDrops();
  play.bassAfterKicks();
  play.duckBassUnderKicks(order(3));
  // Every pattern sets the level of its section on its first row but the
  // verse's call, which keeps the level it comes in at: the first pass comes
  // in a step under the verse, from the second theme, the second and third
  // at the verse's own level, handed over by the answer and the breakdown.
  song.command(order(11) + 60, fxGlobalVolume, patternLevel[7]);
  // Scene 2 arrives at the opening's level and settles to its own over its
  // first beats, so the groove's entry is not a drop.
  song.command(order(3), fxGlobalVolume, patternLevel[0]);
  for (int r = 4; r < 6; ++r) song.command(order(3) + r, fxGlobalVolumeSlide, 0x01);
  song.command(order(3) + 6, fxGlobalVolume, patternLevel[3]);
  for (int p = 0; p < patternCount; ++p) {
    if (p == 5 || p == 3) continue;
    for (int o = 0; o < orderCount; ++o)
      if (orderTable[static_cast<size_t>(o)] == p) {
        song.command(order(o), fxGlobalVolume, patternLevel[static_cast<size_t>(p)]);
        break;
      }
  }
  return song.grid;
}

}  // namespace song
