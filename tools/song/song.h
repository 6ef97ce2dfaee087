// The song's shape, shared by the parts of the song generator: the grid of
// patterns behind the order table, the instruments, and the row times.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace song {

constexpr int channels = 8;
constexpr int rows = 64;
constexpr int orderCount = 29;
constexpr int patternCount = 20;
constexpr int totalRows = orderCount * rows;
// The song's form: the repeats are its verses and choruses.
constexpr std::array<uint8_t, orderCount> orderTable = {
    0, 1, 2, 3, 8, 4, 9, 5, 7, 5, 7, 6, 5, 7, 10, 11, 10, 11, 12, 13, 14, 15, 16, 17, 16, 17, 18, 18, 19};
// Every sample byte of the song, fixed by the GUS player's container.
constexpr size_t sampleBudget = 24432;

enum Channel { chKick, chSnare, chHat, chBass, chPadA, chPadB, chKeys, chLead };
enum Ins : uint8_t { insKick = 1, insSnare, insCrash, insHat, insBass, insPad, insLead, insKeys };

// ------------------------------------------------------------ samples ---

struct Sample {
  std::string name;
  std::vector<int8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;  // 0: not looped
  uint8_t volume = 64;
  uint8_t panning = 128;
  int8_t relativeNote = 12;
  bool pingPong = false;  // the loop runs back and forth
};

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

// The hat instrument plays its open sample on D-4, the closed one elsewhere.
constexpr int openHatNote = 12 * 4 + 2 + 1;

std::vector<Instrument> makeInstruments();

// --------------------------------------------------------------- grid ---

struct Cell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

// The patterns, written through the order table: row g of the song is row
// g % 64 of the pattern that order g / 64 plays, so writing a repeated
// pattern at any of its orders writes all of them.
struct Grid {
  std::vector<std::array<Cell, channels>> patterns =
      std::vector<std::array<Cell, channels>>(patternCount * rows);
  Cell* at(int g, int ch) {
    if (g < 0 || g >= totalRows) return nullptr;
    return &patterns[static_cast<size_t>(orderTable[static_cast<size_t>(g / rows)] * rows + g % rows)]
                    [static_cast<size_t>(ch)];
  }
  const std::array<Cell, channels>& row(int pattern, int r) const {
    return patterns[static_cast<size_t>(pattern * rows + r)];
  }
};

// -------------------------------------------------------------- timing ---

// A pattern's speed and tempo: rows from `split` on play at a second tempo
// and rows from `split2` on at a third, so a pattern's length can be set
// finer than a whole tempo step and the devices' rounding evens out. In a
// pattern with a hit the first tempo holds the rows of the rise and
// places the hit; the two others share the rest.
struct Timing {
  int speed = 6;
  int bpm = 125;
  int split = rows;
  int bpm2 = 125;
  int split2 = rows;
  int bpm3 = 125;
};
using Timings = std::array<Timing, patternCount>;

struct RowTimes {
  std::array<std::array<double, rows>, orderCount> start{};
  double end = 0;
};

constexpr double unitsPerSecond = 2.0 * 1193182.0 / 65536.0;
constexpr std::array<int, 13> sceneBounds = {0,    1250, 1625, 1995, 2365, 2740, 3300,
                                             4050, 4425, 4795, 5160, 5530, 6100};
// First order of each scene.
constexpr std::array<int, 12> sceneOrders = {0, 3, 5, 7, 9, 11, 14, 18, 20, 22, 24, 26};

struct Hit {
  int order, row;
};
// Where the six flashes peak, in the order of their cues: three in the
// climax a bar into orders 15, 16 and 17, whose bars begin four rows into
// their patterns, and three in the finale on the sixth row of orders 26 to
// 28.
constexpr std::array<int, 6> flashCues = {3482, 3670, 3857, 5530, 5715, 5900};
constexpr int flashRise = 15;
constexpr int climaxOffset = 4, finaleOffset = 5;
constexpr std::array<Hit, 6> flashHits = {{{15, climaxOffset},
                                           {16, climaxOffset},
                                           {17, climaxOffset},
                                           {26, finaleOffset},
                                           {27, finaleOffset},
                                           {28, finaleOffset}}};

// The hit patterns whose rise keeps the groove's tempo, the correction
// spread over the whole pattern; the others play the rows of the rise at a
// tempo of their own that places the hit.
constexpr std::array<bool, patternCount> steadyHits = [] {
  std::array<bool, patternCount> s{};
  s[10] = s[11] = true;
  return s;
}();

// The rates of the sound devices that play the song.
constexpr std::array<int, 3> deviceRates = {44100, 22050, 18939};

int tempoCommand(int row, const Timing& t);
RowTimes rowTimes(const Timings& timing, int rate);
// The largest distance of a scene start or flash peak from its row, as a
// share of its tolerance, over all device rates.
double worstError(const Timings& timing);
// Each target's distance, as a share of its tolerance, at each rate.
void printErrors(const Timings& timing, FILE* out);
Timings solveTiming();

// --------------------------------------------------------------- score ---

// The score, given the row times at 44,100 Hz (the ending is placed in
// seconds).
Grid compose(const RowTimes& times);

}  // namespace song
