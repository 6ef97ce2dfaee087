// The tempos that bring the song's sections and hits to the show's scene
// starts and flash peaks. The player renders a whole number of samples per
// tick, floor(rate x 2.5 / tempo), so the same tempo runs a little fast by a
// different amount at each device rate; and a repeated pattern plays with
// its tempo every time, so one choice must serve all its orders.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/song/song.h"

namespace song {

int tempoCommand(int row, const Timing& t) {
  if (row == 0) return t.bpm;
  if (row == t.split) return t.bpm2;
  if (row == t.split2) return t.bpm3;
  return 0;
}

// Every pattern sets its tempo on its first row, so no order depends on how
// the song reached it.
RowTimes rowTimes(const Timings& timing, int rate) {
  RowTimes out;
  int bpm = 125;
  long long samples = 0;
  for (int o = 0; o < orderCount; ++o) {
    const Timing& t = timing[orderTable[static_cast<size_t>(o)]];
    for (int r = 0; r < rows; ++r) {
      if (const int command = tempoCommand(r, t)) bpm = command;
      out.start[static_cast<size_t>(o)][static_cast<size_t>(r)] = static_cast<double>(samples) / rate;
      samples += static_cast<long long>(t.speed) * (rate * 5LL / (2LL * bpm));
    }
  }
  out.end = static_cast<double>(samples) / rate;
  return out;
}

namespace {

struct Target {
  int order, row;
  double seconds, tolerance;
};

// Every scene start and flash peak: where the song must be when the show is
// there, and how closely.
const std::vector<Target>& targets() {
  static const std::vector<Target> list = [] {
    std::vector<Target> list;
    for (size_t scene = 0; scene < sceneOrders.size(); ++scene)
      list.push_back({sceneOrders[scene], 0, sceneBounds[scene] / unitsPerSecond, 0.07});
    for (size_t f = 0; f < flashHits.size(); ++f)
      list.push_back(
          {flashHits[f].order, flashHits[f].row, (flashCues[f] + flashRise) / unitsPerSecond, 0.05});
    return list;
  }();
  return list;
}

struct Errors {
  double worst = 0;   // largest distance from a target over its tolerance
  double spread = 0;  // sum of the fourth powers of those ratios
};

Errors errors(const Timings& timing) {
  Errors out;
  for (const int rate : deviceRates) {
    const RowTimes times = rowTimes(timing, rate);
    for (const Target& t : targets()) {
      const double e =
          (times.start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] - t.seconds) / t.tolerance;
      out.worst = std::max(out.worst, e < 0 ? -e : e);
      out.spread += e * e * e * e;
    }
  }
  return out;
}

}  // namespace

double worstError(const Timings& timing) { return errors(timing).worst; }

void printErrors(const Timings& timing, FILE* out) {
  for (const int rate : deviceRates) {
    const RowTimes times = rowTimes(timing, rate);
    std::fprintf(out, "%d Hz:", rate);
    for (const Target& t : targets()) {
      const double e =
          (times.start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] - t.seconds) / t.tolerance;
      std::fprintf(out, " %d/%d %+.2f", t.order, t.row, e);
    }
    std::fprintf(out, "\n");
  }
}

namespace {

// The length of each pattern and, for the patterns that carry a flash's
// hit, the time from its start to the hit row, in seconds, as if every
// length could be had exactly: the repeats must share one length, so the
// scene starts they carry are met only as a compromise. Found by coordinate
// descent on the eighth powers of the errors, which comes near the least
// largest error.
struct Ideal {
  std::array<double, patternCount> length{};
  std::array<double, patternCount> hit{};  // seconds to the hit row, or 0
  std::array<int, patternCount> hitRow{};  // the hit row, or 0
};

double idealCost(const Ideal& ideal) {
  std::array<double, orderCount + 1> start{};
  for (int o = 0; o < orderCount; ++o)
    start[static_cast<size_t>(o) + 1] =
        start[static_cast<size_t>(o)] + ideal.length[orderTable[static_cast<size_t>(o)]];
  double cost = 0;
  for (const Target& t : targets()) {
    const size_t p = orderTable[static_cast<size_t>(t.order)];
    const double at = start[static_cast<size_t>(t.order)] + (t.row ? ideal.hit[p] : 0.0);
    const double e = (at - t.seconds) / t.tolerance;
    const double e2 = e * e, e4 = e2 * e2;
    cost += e4 * e4;
  }
  return cost;
}

Ideal idealLengths() {
  Ideal ideal;
  std::array<double, orderCount + 1> want{};
  for (size_t scene = 0; scene < sceneOrders.size(); ++scene) {
    const double a = sceneBounds[scene] / unitsPerSecond, b = sceneBounds[scene + 1] / unitsPerSecond;
    const int first = sceneOrders[scene],
              last = scene + 1 < sceneOrders.size() ? sceneOrders[scene + 1] : orderCount;
    for (int o = first; o < last; ++o)
      want[static_cast<size_t>(o)] = a + (b - a) * (o - first) / (last - first);
  }
  want[orderCount] = want[orderCount - 1] + 5.1;
  std::array<int, patternCount> uses{};
  for (int o = 0; o < orderCount; ++o) {
    const size_t p = orderTable[static_cast<size_t>(o)];
    ideal.length[p] += want[static_cast<size_t>(o) + 1] - want[static_cast<size_t>(o)];
    ++uses[p];
  }
  for (size_t p = 0; p < patternCount; ++p) ideal.length[p] /= uses[p];
  for (const Hit& h : flashHits) {
    const size_t p = orderTable[static_cast<size_t>(h.order)];
    ideal.hitRow[p] = h.row;
    ideal.hit[p] = ideal.length[p] * h.row / rows;
  }
  // Moves of one length, of one hit time, and of the boundary between two
  // neighbouring orders (one pattern longer, the next shorter), which the
  // coupled start times need.
  std::vector<std::pair<double*, double*>> moves;
  for (size_t p = 0; p < patternCount; ++p) {
    moves.push_back({&ideal.length[p], nullptr});
    if (ideal.hitRow[p]) moves.push_back({&ideal.hit[p], nullptr});
  }
  for (size_t o = 0; o + 1 < orderCount; ++o)
    if (orderTable[o] != orderTable[o + 1])
      moves.push_back({&ideal.length[orderTable[o]], &ideal.length[orderTable[o + 1]]});
  for (double step = 0.05; step > 1e-6; step /= 2)
    for (bool better = true; better;) {
      better = false;
      for (const auto& [up, down] : moves)
        for (const double d : {step, -step}) {
          const double before = idealCost(ideal);
          *up += d;
          if (down) *down -= d;
          if (idealCost(ideal) < before * (1 - 1e-12)) {
            better = true;
          } else {
            *up -= d;
            if (down) *down += d;
          }
        }
    }
  return ideal;
}

// The seconds from a pattern's start to row `row` (rows for its end) at
// one rate.
double patternSeconds(const Timing& t, int rate, int row) {
  long long samples = 0;
  int bpm = t.bpm;
  for (int r = 0; r < row; ++r) {
    if (const int command = tempoCommand(r, t)) bpm = command;
    samples += static_cast<long long>(t.speed) * (rate * 5LL / (2LL * bpm));
  }
  return static_cast<double>(samples) / rate;
}

// Tempos no more than this apart inside a pattern: a listener hears a tempo
// that lurches, not a millisecond.
constexpr int largestLurch = 4;

double worstAtRates(const Timing& t, int row, double seconds) {
  double e = 0;
  for (const int rate : deviceRates) e = std::max(e, std::abs(patternSeconds(t, rate, row) - seconds));
  return e;
}

// The two tempos and the row between them, from row `first` on, that bring
// the pattern's end nearest `length` at every device rate at once; within
// 0.6 ms, the smaller change of tempo wins.
Timing nearestLength(Timing t, int first, double length) {
  const int guess = static_cast<int>(rows * t.speed * 2.5 / length + 0.5);
  Timing best = t;
  double bestCost = 1e9;
  for (int a = guess - 12; a <= guess + 12; ++a)
    for (int b = a - largestLurch; b <= a + largestLurch; ++b)
      for (int split = first + 1; split <= rows; ++split) {
        if (split == rows && b != a) continue;
        Timing c = t;
        if (first == 0) {
          c.bpm = a, c.split = split, c.bpm2 = b;
        } else {
          c.bpm2 = a, c.split2 = split, c.bpm3 = b;
        }
        const double cost = std::max(worstAtRates(c, rows, length), 0.0006) * 1000 + 0.1 * std::abs(b - a);
        if (cost < bestCost) bestCost = cost, best = c;
      }
  return best;
}

// The tempo of the rows before a hit that brings the hit row nearest
// `seconds` at every device rate.
Timing nearestHit(Timing t, int hitRow, double seconds) {
  const int guess = static_cast<int>(hitRow * t.speed * 2.5 / seconds + 0.5);
  Timing best = t;
  double bestError = 1e9;
  for (int bpm = guess - 8; bpm <= guess + 8; ++bpm) {
    t.bpm = bpm, t.split = hitRow;
    const double e = worstAtRates(t, hitRow, seconds);
    if (e < bestError) bestError = e, best = t;
  }
  return best;
}

// The song's error with each of the pattern's free tempos moved by one,
// while the song as a whole comes closer to the show.
void polish(Timings& timing, const std::array<int, patternCount>& hitRows) {
  for (bool better = true; better;) {
    better = false;
    for (size_t p = 0; p < patternCount; ++p) {
      Timing& t = timing[p];
      const bool last = p + 1 == patternCount;
      std::vector<int*> free = {&t.bpm};
      if (!last) free.push_back(&t.bpm2);
      if (hitRows[p] && !last) free.push_back(&t.bpm3);
      for (int* v : free)
        for (const int d : {1, -1}) {
          const double before = errors(timing).worst;
          *v += d;
          const int a = hitRows[p] ? t.bpm2 : t.bpm, b = hitRows[p] ? t.bpm3 : t.bpm2;
          const bool steady =
              (hitRows[p] ? t.split2 : t.split) == rows ? a == b : std::abs(a - b) <= largestLurch;
          if (steady && errors(timing).worst < before * (1 - 1e-9)) {
            better = true;
          } else {
            *v -= d;
          }
        }
    }
  }
}

}  // namespace

// The ideal lengths first; then each pattern's tempos and split rows chosen
// to come nearest them at all rates together; then single tempo steps
// while they bring the song as a whole closer to the show.
Timings solveTiming() {
  const Ideal ideal = idealLengths();
  Timings timing{};
  for (size_t p = 0; p < patternCount; ++p) {
    Timing& t = timing[p];
    t.speed = p < 3 ? 12 : 6;
    const int hitRow = ideal.hitRow[p];
    if (hitRow) t = nearestHit(t, hitRow, ideal.hit[p]);
    if (p + 1 == patternCount) {
      // The last pattern slows after its hit, so the final chord can ring
      // out before the show ends.
      t.bpm2 = t.bpm3 = 150;
    } else if (hitRow) {
      const double rest = ideal.length[p] - patternSeconds(t, deviceRates[0], hitRow);
      t = nearestLength(t, hitRow, patternSeconds(t, deviceRates[0], hitRow) + rest);
    } else {
      t = nearestLength(t, 0, ideal.length[p]);
    }
  }
  polish(timing, ideal.hitRow);
  return timing;
}

}  // namespace song
