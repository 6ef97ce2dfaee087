// orvane-make-icon FRAME.png X Y SIDE OUT.png
//
// Cuts the SIDE x SIDE square at (X, Y) out of a captured frame and scales it
// to the 256 x 256 icon of the desktop entry. The scaling is bilinear with
// pixel centres aligned, in integers (weights in 1/512), so the icon is the
// same on every machine. scripts/make-icon.sh picks the frame.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int iconSide = 256;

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

Tap tapOf(int o, int side) {
  const int position = std::max(0, (2 * o + 1) * side - iconSide);
  return {position / 512, position % 512};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FRAME.png X Y SIDE OUT.png\n", argv[0]);
    return 2;
  }
  Image frame;
  if (!readPng(argv[1], frame)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), side = std::atoi(argv[4]);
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
  for (int oy = 0; oy < iconSide; ++oy) {
    const Tap ty = tapOf(oy, side);
    for (int ox = 0; ox < iconSide; ++ox) {
      const Tap tx = tapOf(ox, side);
      for (int c = 0; c < 3; ++c) {
        const int top =
            sample(tx.index, ty.index, c) * (512 - tx.weight) + sample(tx.index + 1, ty.index, c) * tx.weight;
        const int bottom = sample(tx.index, ty.index + 1, c) * (512 - tx.weight) +
                           sample(tx.index + 1, ty.index + 1, c) * tx.weight;
        const int sum = top * (512 - ty.weight) + bottom * ty.weight;
        icon.rgb[3 * static_cast<size_t>(oy * iconSide + ox) + c] =
            static_cast<unsigned char>((sum + (1 << 17)) >> 18);
      }
    }
  }
  if (!writePng(argv[5], icon)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[5]);
    return 1;
  }
  return 0;
}
