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
  // The hit patterns whose rows before the hit keep the pattern's tempo:
  // their hits fall where the rows fall.
  std::array<bool, patternCount> steady{};
  double hitSeconds(size_t p) const { return steady[p] ? length[p] * hitRow[p] / rows : hit[p]; }
};

double idealCost(const Ideal& ideal) {
  std::array<double, orderCount + 1> start{};
  for (int o = 0; o < orderCount; ++o)
    start[static_cast<size_t>(o) + 1] =
        start[static_cast<size_t>(o)] + ideal.length[orderTable[static_cast<size_t>(o)]];
  double cost = 0;
  for (const Target& t : targets()) {
    const size_t p = orderTable[static_cast<size_t>(t.order)];
    const double at = start[static_cast<size_t>(t.order)] + (t.row ? ideal.hitSeconds(p) : 0.0);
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
    ideal.steady[p] = steadyHits[p];
    ideal.hit[p] = ideal.length[p] * h.row / rows;
  }
  // Moves of one length, of one hit time, and of the boundary between two
  // neighbouring orders (one pattern longer, the next shorter), which the
  // coupled start times need.
  std::vector<std::pair<double*, double*>> moves;
  for (size_t p = 0; p < patternCount; ++p) {
    moves.push_back({&ideal.length[p], nullptr});
    if (ideal.hitRow[p] && !ideal.steady[p]) moves.push_back({&ideal.hit[p], nullptr});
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

// The samples a pattern plays at one rate, up to row `row`.
long long patternSamples(const Timing& t, int rate, int row) {
  long long samples = 0;
  int bpm = t.bpm;
  for (int r = 0; r < row; ++r) {
    if (const int command = tempoCommand(r, t)) bpm = command;
    samples += static_cast<long long>(t.speed) * (rate * 5LL / (2LL * bpm));
  }
  return samples;
}

// The two patterns whose hits keep the groove's tempo, searched together:
// every pair of their tempos (a split of at most two steps in each), where
// the tempo moves by at most one step as one of them hands over to the
// other, so the rise into each hit runs at the groove's own pace. Each
// target's time is the fixed patterns' share plus so many of each searched
// pattern's length (and its hit row's time, for its own hits), so a pair is
// weighed without replaying the song.
void placeSteadyHits(Timings& timing) {
  std::vector<size_t> pair;
  for (size_t p = 0; p < patternCount; ++p)
    if (steadyHits[p]) pair.push_back(p);
  if (pair.size() != 2) return;
  struct Option {
    Timing t;
    std::array<long long, deviceRates.size()> length{}, hit{};
  };
  std::array<std::vector<Option>, 2> options;
  std::array<int, 2> hitRow{};
  for (const Hit& h : flashHits)
    for (size_t k = 0; k < 2; ++k)
      if (orderTable[static_cast<size_t>(h.order)] == pair[k]) hitRow[k] = h.row;
  for (size_t k = 0; k < 2; ++k) {
    const Timing& now = timing[pair[k]];
    for (int a = now.bpm - 6; a <= now.bpm + 6; ++a)
      for (int b = a - 2; b <= a + 2; ++b)
        for (int split = 1; split <= rows; ++split) {
          if (split == rows && b != a) continue;
          Option o;
          o.t = now, o.t.bpm = a, o.t.split = split, o.t.bpm2 = b, o.t.split2 = rows, o.t.bpm3 = b;
          for (size_t r = 0; r < deviceRates.size(); ++r) {
            o.length[r] = patternSamples(o.t, deviceRates[r], rows);
            o.hit[r] = patternSamples(o.t, deviceRates[r], hitRow[k]);
          }
          options[k].push_back(o);
        }
  }
  // For each target: how many of each pattern's plays come before it, which
  // of the two it lies in (or neither), and the rest of its time.
  struct Place {
    std::array<int, 2> before{};
    int inside = -1;
    std::array<long long, deviceRates.size()> rest{};
    double seconds, tolerance;
  };
  std::vector<Place> places;
  std::array<RowTimes, deviceRates.size()> now;
  for (size_t r = 0; r < deviceRates.size(); ++r) now[r] = rowTimes(timing, deviceRates[r]);
  for (const Target& t : targets()) {
    Place place;
    place.seconds = t.seconds, place.tolerance = t.tolerance;
    for (int o = 0; o < t.order; ++o)
      for (size_t k = 0; k < 2; ++k)
        if (orderTable[static_cast<size_t>(o)] == pair[k]) ++place.before[k];
    for (size_t k = 0; k < 2; ++k)
      if (orderTable[static_cast<size_t>(t.order)] == pair[k] && t.row) place.inside = static_cast<int>(k);
    for (size_t r = 0; r < deviceRates.size(); ++r) {
      const int rate = deviceRates[r];
      long long samples = std::llround(
          now[r].start[static_cast<size_t>(t.order)][static_cast<size_t>(t.row)] * static_cast<double>(rate));
      for (size_t k = 0; k < 2; ++k) samples -= place.before[k] * patternSamples(timing[pair[k]], rate, rows);
      if (place.inside >= 0)
        samples -= patternSamples(timing[pair[static_cast<size_t>(place.inside)]], rate, t.row);
      place.rest[r] = samples;
    }
    places.push_back(place);
  }
  // The tempos on each side of every hand-over between the two.
  const auto smooth = [&](const Timing& x, const Timing& y) {
    const auto last = [](const Timing& t) {
      return t.split2 < rows ? t.bpm3 : t.split < rows ? t.bpm2 : t.bpm;
    };
    for (int o = 0; o + 1 < orderCount; ++o) {
      const size_t from = orderTable[static_cast<size_t>(o)], to = orderTable[static_cast<size_t>(o) + 1];
      if (from == pair[0] && to == pair[1] && std::abs(last(x) - y.bpm) > 1) return false;
      if (from == pair[1] && to == pair[0] && std::abs(last(y) - x.bpm) > 1) return false;
    }
    return true;
  };
  double best = 1e9;
  const Option *bestX = nullptr, *bestY = nullptr;
  for (const Option& x : options[0])
    for (const Option& y : options[1]) {
      if (!smooth(x.t, y.t)) continue;
      double worst = 0;
      for (const Place& place : places) {
        for (size_t r = 0; r < deviceRates.size() && worst < best; ++r) {
          long long samples = place.rest[r] + place.before[0] * x.length[r] + place.before[1] * y.length[r];
          if (place.inside == 0) samples += x.hit[r];
          if (place.inside == 1) samples += y.hit[r];
          const double e = (static_cast<double>(samples) / deviceRates[r] - place.seconds) / place.tolerance;
          worst = std::max(worst, e < 0 ? -e : e);
        }
        if (worst >= best) break;
      }
      if (worst < best) best = worst, bestX = &x, bestY = &y;
    }
  if (bestX) timing[pair[0]] = bestX->t, timing[pair[1]] = bestY->t;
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
    const int hitRow = ideal.steady[p] ? 0 : ideal.hitRow[p];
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
  std::array<int, patternCount> placed = ideal.hitRow;
  for (size_t p = 0; p < patternCount; ++p)
    if (ideal.steady[p]) placed[p] = 0;
  polish(timing, placed);
  placeSteadyHits(timing);
  return timing;
}

}  // namespace song
