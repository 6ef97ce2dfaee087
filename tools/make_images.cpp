// Makes data/images.bin: the five palette images every texture page of the
// show is built from, back to back as effects/image_layout.h lays them out.
// Usage: orvane-make-images OUTPUT
//
// Deterministic: a fixed-seed integer generator, and only +, -, *, / and
// sqrt on doubles (all exactly rounded), so every machine writes the same
// bytes. Colours are 6-bit (0..63) per component.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "effects/image_layout.h"

namespace {

using orvane::imageSlots;
using orvane::paletteEntries;

struct Rgb {
  int r, g, b;
  // Compares red, then green, then blue. This lets a colour be a map key and gives toIndexed a
  // fixed order for ties.
  auto operator<=>(const Rgb&) const = default;
};

// The makers share one generator by reference, so each draw shifts what all later draws return.
// The seed must not be zero: shifts and xors of zero give zero for ever.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t next() {
    // xorshift32: the whole sequence is fixed by the seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Keeps the top 24 bits and divides by 2^24, so the result is exact in a double, from 0 up to
  // but not including 1.
  double unit() { return (next() >> 8) / 16777216.0; }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// Value noise on a lattice that repeats every `period` cells, so an image
// whose size is a whole number of periods continues across its edges.
class PeriodicNoise {
 public:
  // Draws period x period values, row by row. A period of zero would divide by zero in value().
  PeriodicNoise(Random& random, int period, double cellSize) : period_(period), cell_(cellSize) {
    lattice_.resize(static_cast<size_t>(period * period));
    for (double& v : lattice_) v = random.unit();
  }
  // Blends the four lattice values around the point, first along x, then along y. With 16-pixel
  // cells, x = 24 gives gx = 1.5: columns 1 and 2, half of each.
  double at(double x, double y) const {
    const double gx = x / cell_, gy = y / cell_;
    const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
    const double fx = smooth(gx - ix), fy = smooth(gy - iy);
    const double a = lerp(value(ix, iy), value(ix + 1, iy), fx);
    const double b = lerp(value(ix, iy + 1), value(ix + 1, iy + 1), fx);
    return lerp(a, b, fy);
  }

 private:
  // Has zero slope at 0 and 1, so neighbouring cells meet without a visible crease.
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  static double lerp(double a, double b, double t) { return a + (b - a) * t; }
  double value(int x, int y) const {
    // The remainder of a negative number is negative in C++, hence the second step: for period 4,
    // -1 becomes -1, then 3, then 3. Column 4 wraps to 0, which closes the seam.
    const int px = ((x % period_) + period_) % period_, py = ((y % period_) + period_) % period_;
    return lattice_[static_cast<size_t>(py * period_ + px)];
  }
  int period_;
  double cell_;
  std::vector<double> lattice_;
};

// Several octaves of periodic noise over an image of `size` pixels, 0..1.
class Fractal {
 public:
  Fractal(Random& random, int size, std::initializer_list<std::pair<int, double>> octaves) {
    double total = 0;
    for (auto [cell, weight] : octaves) {
      // The cell must divide the size: 64 / 16 gives a period of 4 cells, exactly one image width.
      // Layers draw from the generator in list order, so reordering the octaves changes the
      // picture.
      layers_.emplace_back(PeriodicNoise(random, size / cell, cell), weight);
      total += weight;
    }
    // Makes the weights add up to 1, which keeps the sum in the range of a single layer.
    for (auto& layer : layers_) layer.second /= total;
  }
  double at(double x, double y) const {
    double v = 0;
    for (const auto& [noise, weight] : layers_) v += weight * noise.at(x, y);
    return v;
  }

 private:
  std::vector<std::pair<PeriodicNoise, double>> layers_;
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double stretch(double v, double low, double high) { return clamp01((v - low) / (high - low)); }
int component(double v) { return static_cast<int>(std::floor(clamp01(v) * 63.0 + 0.5)); }

struct Stop {
  double at;
  double r, g, b;  // 0..63
};

// A colour ramp through hand-placed stops.
Rgb ramp(const std::vector<Stop>& stops, double v) {
  v = clamp01(v);
  // Needs at least two stops with rising positions. Starting at 1 guarantees a stop to the left.
  // In emberImage's glow, 0.6 stops at i = 3, between 0.5 and 0.75, so t = 0.4 and the colour is
  // 56, 17, 2.
  size_t i = 1;
  while (i + 1 < stops.size() && v > stops[i].at) ++i;
  const Stop& a = stops[i - 1];
  const Stop& b = stops[i];
  const double t = clamp01((v - a.at) / (b.at - a.at));
  auto mix = [t](double p, double q) { return static_cast<int>(std::floor(p + (q - p) * t + 0.5)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Pixels lie row by row, size x size of them; toIndexed relies on that count.
struct Image {
  int size;
  std::vector<Rgb> pixels;
};

// Palette of at most 255 colours in brightness order, spread over indices
// 0..highestIndex (the gaps stay black); colours beyond the 255 most frequent
// go to their nearest kept colour.
std::vector<uint8_t> toIndexed(const Image& image, int highestIndex) {
  std::map<Rgb, int> counts;
  for (const Rgb& c : image.pixels) ++counts[c];
  std::vector<std::pair<Rgb, int>> byCount(counts.begin(), counts.end());
  // The map hands over colours in Rgb order and the stable sort keeps it among equal counts, so
  // which colours survive the cut is the same on every machine.
  std::stable_sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.second > b.second; });
  if (byCount.size() > paletteEntries) byCount.resize(paletteEntries);
  std::vector<Rgb> kept;
  for (auto& [c, n] : byCount) kept.push_back(c);
  auto brightness = [](const Rgb& c) { return 2 * c.r + 3 * c.g + c.b; };
  std::stable_sort(kept.begin(), kept.end(), [&](const Rgb& a, const Rgb& b) {
    return brightness(a) != brightness(b) ? brightness(a) < brightness(b) : a < b;
  });
  const int used = static_cast<int>(kept.size());
  // With more colours than the requested range has indices, the range grows, so no two colours
  // share an entry.
  highestIndex = std::max(highestIndex, used - 1);
  std::vector<int> indexOf(kept.size());
  // The darkest colour gets index 0 and the brightest highestIndex: 4 colours up to 10 land on 0,
  // 3, 6 and 10. A single colour is handled apart because used - 1 would be a zero divisor.
  for (int k = 0; k < used; ++k) indexOf[k] = used == 1 ? 0 : k * highestIndex / (used - 1);

  const size_t n = static_cast<size_t>(image.size * image.size);
  // One index byte per pixel comes first, then the palette.
  std::vector<uint8_t> out(n + orvane::paletteBytes, 0);
  for (int k = 0; k < used; ++k) {
    uint8_t* entry = &out[n + 3 * indexOf[k]];
    entry[0] = static_cast<uint8_t>(kept[k].r);
    entry[1] = static_cast<uint8_t>(kept[k].g);
    entry[2] = static_cast<uint8_t>(kept[k].b);
  }
  for (size_t p = 0; p < n; ++p) {
    const Rgb& c = image.pixels[p];
    int best = 0, bestDistance = INT32_MAX;
    for (int k = 0; k < used; ++k) {
      const int dr = c.r - kept[k].r, dg = c.g - kept[k].g, db = c.b - kept[k].b;
      // Uses the same component weights as the brightness order. A kept colour finds itself at
      // distance 0; on a tie the strict comparison below picks the darker one.
      const int d = 2 * dr * dr + 3 * dg * dg + db * db;
      if (d < bestDistance) bestDistance = d, best = k;
    }
    out[p] = static_cast<uint8_t>(indexOf[best]);
  }
  return out;
}

// Lays glowing veins over dark ground. Heat up to 0.5 shows only ground, and the next quarter of
// the stretched range fades into the ramp: heat 0.535 gives e = 0.125 and w = 0.5, an even mix.
Image emberImage(Random& random) {
  const int n = 64;
  const Fractal heat(random, n, {{16, 0.45}, {8, 0.3}, {4, 0.17}, {2, 0.08}});
  const Fractal ground(random, n, {{16, 0.6}, {4, 0.4}});
  const std::vector<Stop> glow{{0.0, 20, 1, 10},  {0.25, 36, 3, 6},  {0.5, 52, 10, 2},
                               {0.75, 62, 28, 1}, {0.92, 63, 44, 8}, {1.0, 63, 54, 24}};
  Image image{n, {}};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double g = ground.at(x, y);
      const double e = stretch(heat.at(x, y), 0.5, 0.78);
      const Rgb dark{static_cast<int>(3 + 6 * g), static_cast<int>(1 * g), static_cast<int>(5 + 9 * g)};
      const Rgb hot = ramp(glow, e);
      const double w = stretch(e, 0.0, 0.25);
      auto mix = [w](int a, int b) { return static_cast<int>(std::floor(a + (b - a) * w + 0.5)); };
      image.pixels.push_back(e <= 0 ? dark : Rgb{mix(dark.r, hot.r), mix(dark.g, hot.g), mix(dark.b, hot.b)});
    }
  }
  return image;
}

Image rockImage(Random& random) {
  const int n = 32;
  const Fractal stone(random, n, {{8, 0.4}, {4, 0.35}, {2, 0.25}});
  Image image{n, {}};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double s = stretch(stone.at(x, y), 0.25, 0.75);
      // Squaring darkens the middle and rounding to 25ths leaves at most 26 colours. For s = 0.5,
      // 6.25 rounds to 6, v is 0.24 and the colour is 16, 10, 6.
      const double v = std::floor(s * s * 25 + 0.5) / 25;  // mostly dark, a few light flecks
      image.pixels.push_back(
          {static_cast<int>(9 + 31 * v), static_cast<int>(5 + 21 * v), static_cast<int>(3 + 13 * v)});
    }
  }
  return image;
}

// Adds up light from a core, a halo and four rays; component() cuts sums above 1. It draws no
// random numbers.
Image flareImage() {
  const int n = 64;
  // The centre lies between pixels 31 and 32, so the picture is symmetrical. The horizontal ray
  // falls on both rows, each 0.5 away with a weight of about 0.55; rows 1.5 away get nothing.
  const double c = 31.5;
  const double s2 = std::sqrt(2.0);
  Image image{n, {}};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double dx = x - c, dy = y - c;
      const double r = std::sqrt(dx * dx + dy * dy);
      double red = 0, green = 0, blue = 0;
      auto add = [&](double w, double pr, double pg, double pb) {
        red += w * pr, green += w * pg, blue += w * pb;
      };
      const double q = r / 3.2;
      add(1.0 / ((1 + q * q) * (1 + q * q)), 1, 1, 1);  // white-hot centre
      const double h = clamp01(1 - r / 31);
      add(0.2 * h * h, 1.0, 0.3, 0.25);  // reddish halo
      // A ray is a line through the centre, a pixel wide, fading outwards.
      auto ray = [&](double across, double reach, double strength, double pr, double pg, double pb) {
        const double w = clamp01(1 - std::fabs(across) / 1.1);
        const double f = clamp01(1 - r / reach);
        add(strength * w * f * f, pr, pg, pb);
      };
      ray(dy, 32, 0.9, 1.0, 0.92, 0.85);              // horizontal
      ray(dx, 32, 1.0, 0.55, 0.45, 1.0);              // vertical, blue-violet
      // Dividing by the root of 2 turns the difference or sum into the true distance from the
      // diagonal, so all rays are equally wide.
      ray((dx - dy) / s2, 28, 0.55, 1.0, 0.85, 0.7);  // diagonals
      ray((dx + dy) / s2, 28, 0.55, 1.0, 0.85, 0.7);
      if (r > 31.5) red = green = blue = 0;
      image.pixels.push_back({component(red), component(green), component(blue)});
    }
  }
  return image;
}

Image glowImage(Random& random) {
  const int n = 32;
  const double c = 15.5;
  const Fractal mottle(random, n, {{8, 0.5}, {4, 0.35}, {2, 0.15}});
  Image image{n, {}};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double dx = x - c, dy = y - c;
      const double base = clamp01(1 - std::sqrt(dx * dx + dy * dy) / 15.5);
      // Falls to zero 15.5 pixels from the centre, and the mottling dims the light by at most
      // half, so it cannot brighten the edge.
      const double v = base * (0.35 + 0.65 * base) * (0.5 + 0.5 * stretch(mottle.at(x, y), 0.3, 0.7));
      const int grey = component(v);
      image.pixels.push_back({grey, grey, grey});
    }
  }
  return image;
}

Image grainImage(Random& random) {
  const int n = 32;
  Image image{n, {}};
  for (int p = 0; p < n * n; ++p) {
    // Level runs from 4 to 33 and tint from 0 to 4, so blue peaks at 41, inside the 6-bit range,
    // and there are at most 150 colours. Separate statements fix the order of the two draws.
    const int level = 4 + random.below(30);
    const int tint = random.below(5);
    image.pixels.push_back({level, level + tint, level + 2 * tint});
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-images OUTPUT\n");
    return 2;
  }
  // Everything random comes from this one sequence, so the order of the calls below is part of the
  // result: swapping rock and glow would change both, and moving flare would not.
  Random random(0x0DDBA115u);
  const Image ember = emberImage(random);
  const Image rock = rockImage(random);
  const Image flare = flareImage();
  const Image glow = glowImage(random);
  const Image grain = grainImage(random);
  // The number beside each image is the highest palette index its colours are spread to. The order
  // must match imageSlots.
  const std::array<std::pair<const Image*, int>, 5> images{
      {{&ember, 222}, {&rock, 39}, {&flare, 254}, {&glow, 242}, {&grain, 245}}};

  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < images.size(); ++k) {
    const std::vector<uint8_t> indexed = toIndexed(*images[k].first, images[k].second);
    // Stops before the output is opened if an image's size or position differs from the layout the
    // readers of the data use.
    if (indexed.size() != imageSlots[k].bytes() || bytes.size() != imageSlots[k].offset) return 1;
    bytes.insert(bytes.end(), indexed.begin(), indexed.end());
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  // The close belongs to the test because buffered bytes may reach the disk, and fail, only then.
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "orvane-make-images: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
