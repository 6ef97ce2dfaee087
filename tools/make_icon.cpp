// orvane-make-icon FRAME.png X Y SIDE SIZE OUT.png
//
// Cuts the SIDE x SIDE square at (X, Y) out of a captured frame and scales it
// to the SIZE x SIZE icon of the desktop entry, in integers so the icon is
// the same on every machine. Up to 256 from a smaller square the scaling is
// bilinear with pixel centres aligned (weights in 1/512); any smaller icon
// is the square's area average, each icon pixel the mean of what it covers,
// so a 16 x 16 icon is the picture and not a sample of every twelfth pixel.
// scripts/make-icon.sh picks the frame and makes every size.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool readPng(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

bool writePng(const char* path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr) != 0;
}

// Source position of output pixel o in 1/512 pixel, its centre mapped onto
// the centres of the square: 512 x ((o + 1/2) x side / 256 - 1/2).
struct Tap {
  int index, weight;  // the left sample and the weight of the right one
};

Tap tapOf(int o, int side, int iconSide) {
  // In 1/512 pixel: (2o + 1) x side x 256 / iconSide - 256, exact for a 256 icon.
  const int position = std::max(0, ((2 * o + 1) * side * 256) / iconSide - 256);
  return {position / 512, position % 512};
}

// How much of source pixel i (of `side`) icon pixel o (of `size`) covers, in
// 1/size of a source pixel: both on the common scale side x size.
int overlap(int o, int i, int side, int size) {
  const int lo = std::max(o * side, i * size);
  const int hi = std::min((o + 1) * side, (i + 1) * size);
  return std::max(0, hi - lo);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s FRAME.png X Y SIDE SIZE OUT.png\n", argv[0]);
    return 2;
  }
  Image frame;
  if (!readPng(argv[1], frame)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), side = std::atoi(argv[4]);
  const int iconSide = std::atoi(argv[5]);
  if (iconSide < 1 || iconSide > 1024) {
    std::fprintf(stderr, "%s: SIZE goes from 1 to 1024\n", argv[0]);
    return 2;
  }
  if (side < 2 || x0 < 0 || y0 < 0 || x0 + side > frame.width || y0 + side > frame.height) {
    std::fprintf(stderr, "%s: the square lies outside the %dx%d frame\n", argv[0], frame.width, frame.height);
    return 2;
  }
  const auto sample = [&](int x, int y, int c) {
    x = std::min(x, side - 1);
    y = std::min(y, side - 1);
    return static_cast<int>(frame.rgb[3 * static_cast<size_t>((y0 + y) * frame.width + x0 + x) + c]);
  };
  Image icon;
  icon.width = icon.height = iconSide;
  icon.rgb.resize(3 * iconSide * iconSide);
  const auto put = [&](int ox, int oy, int c, int value) {
    icon.rgb[3 * static_cast<size_t>(oy * iconSide + ox) + c] = static_cast<unsigned char>(value);
  };
  if (iconSide < side) {
    // Every source pixel's share, in (1/size)^2 of a pixel; the shares of an
    // icon pixel add up to side^2.
    const long long whole = static_cast<long long>(side) * side;
    for (int oy = 0; oy < iconSide; ++oy) {
      for (int ox = 0; ox < iconSide; ++ox) {
        long long sum[3] = {0, 0, 0};
        for (int y = oy * side / iconSide; y < side && y * iconSide < (oy + 1) * side; ++y) {
          const int wy = overlap(oy, y, side, iconSide);
          for (int x = ox * side / iconSide; x < side && x * iconSide < (ox + 1) * side; ++x) {
            const long long w = static_cast<long long>(wy) * overlap(ox, x, side, iconSide);
            for (int c = 0; c < 3; ++c) sum[c] += w * sample(x, y, c);
          }
        }
        for (int c = 0; c < 3; ++c) put(ox, oy, c, static_cast<int>((sum[c] + whole / 2) / whole));
      }
    }
  }
  for (int oy = 0; oy < iconSide && iconSide >= side; ++oy) {
    const Tap ty = tapOf(oy, side, iconSide);
    for (int ox = 0; ox < iconSide; ++ox) {
      const Tap tx = tapOf(ox, side, iconSide);
      for (int c = 0; c < 3; ++c) {
        const int top =
            sample(tx.index, ty.index, c) * (512 - tx.weight) + sample(tx.index + 1, ty.index, c) * tx.weight;
        const int bottom = sample(tx.index, ty.index + 1, c) * (512 - tx.weight) +
                           sample(tx.index + 1, ty.index + 1, c) * tx.weight;
        const int sum = top * (512 - ty.weight) + bottom * ty.weight;
        put(ox, oy, c, (sum + (1 << 17)) >> 18);
      }
    }
  }
  if (!writePng(argv[6], icon)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[6]);
    return 1;
  }
  return 0;
}
