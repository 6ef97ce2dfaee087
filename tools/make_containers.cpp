// Turns the song's XM image into the two containers the builds embed.
//
// Usage: orvane-make-containers SONG.xm OUT.uslm OUT.mxm
//
// USLM (sound-kit build): a 2,940-byte header, then "USLP" pattern blocks
// holding XM's packed rows verbatim, "SMPL" blocks whose data are byte-wise
// differences of the PCM bytes (flag bits 5 and 7: still to be prepared),
// and 276-byte "INST" blocks holding the XM instrument header from its
// sample-header-size field on. Samples follow the instruments' order. The
// last pattern block is filled up with zeros after its rows, so the module
// is 57,012 bytes, the size the program's data gives it.
// MXM (GUS build): a 1,872-byte header, a 40-byte name block (song and
// tracker name), each instrument's XM header with its sample headers, each
// pattern's XM header with its rows masked (music/packed_rows.h), then all
// 8-bit sample data and all 16-bit sample data, each area one running
// difference chain. The last pattern block is filled up with zeros after
// its rows, so the 8-bit data starts at 16,222, where the player's song
// has it; with the song's 24,432 sample bytes the song is 40,654 bytes.
// A song too big for either size stops the tool.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "music/packed_rows.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t uslmBytes = 57012, mxmSampleOffset = 16222, mxmSampleBytes = 24432;

// A malformed XM must stop the tool, not read or write past the bytes.
size_t checked(const Bytes& b, size_t at, size_t width) {
  if (at > b.size() || b.size() - at < width) throw std::out_of_range("field beyond the end of the data");
  return at;
}
uint32_t get16(const Bytes& b, size_t at) { return orvane::readLe16(b.data() + checked(b, at, 2)); }
uint32_t get32(const Bytes& b, size_t at) { return orvane::readLe32(b.data() + checked(b, at, 4)); }
void set16(Bytes& b, size_t at, uint32_t v) {
  orvane::writeLe16(b.data() + checked(b, at, 2), static_cast<uint16_t>(v));
}
void set32(Bytes& b, size_t at, uint32_t v) { orvane::writeLe32(b.data() + checked(b, at, 4), v); }
void append(Bytes& to, const Bytes& from, size_t at, size_t n) {
  to.insert(to.end(), from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
}

struct XmSample {
  size_t header;  // offset of its 40-byte header
  Bytes pcm;      // decoded frames as little-endian bytes
  bool sixteen;
};

struct XmInstrument {
  size_t header;
  uint32_t headerSize;
  std::vector<XmSample> samples;
};

struct XmPattern {
  size_t header;
  uint32_t headerSize;
  uint32_t rows;
  uint32_t packedSize;
};

struct Xm {
  Bytes bytes;
  uint32_t songLength, restart, channels, patternCount, instrumentCount, flags, speed, bpm;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

Xm parse(Bytes bytes) {
  Xm xm;
  xm.bytes = std::move(bytes);
  const Bytes& b = xm.bytes;
  if (b.size() < 336 || std::string(b.begin(), b.begin() + 17) != "Extended Module: ")
    throw std::runtime_error("not an XM module");
  xm.songLength = get16(b, 64);
  xm.restart = get16(b, 66);
  xm.channels = get16(b, 68);
  xm.patternCount = get16(b, 70);
  xm.instrumentCount = get16(b, 72);
  xm.flags = get16(b, 74);
  xm.speed = get16(b, 76);
  xm.bpm = get16(b, 78);
  size_t at = 60 + get32(b, 60);
  for (uint32_t p = 0; p < xm.patternCount; ++p) {
    XmPattern pat{at, get32(b, at), get16(b, at + 5), get16(b, at + 7)};
    xm.patterns.push_back(pat);
    at += pat.headerSize + pat.packedSize;
  }
  for (uint32_t i = 0; i < xm.instrumentCount; ++i) {
    XmInstrument ins{at, get32(b, at), {}};
    const uint32_t count = get16(b, at + 27);
    at += ins.headerSize;
    for (uint32_t s = 0; s < count; ++s)
      ins.samples.push_back({at + 40 * s, {}, (b.at(at + 40 * s + 14) & 0x10) != 0});
    at += 40 * count;
    for (XmSample& s : ins.samples) {
      const uint32_t length = get32(b, s.header);
      s.pcm.resize(length);
      if (s.sixteen) {
        uint16_t acc = 0;
        for (uint32_t k = 0; k + 1 < length; k += 2) {
          acc = static_cast<uint16_t>(acc + get16(b, at + k));
          set16(s.pcm, k, acc);
        }
      } else {
        uint8_t acc = 0;
        for (uint32_t k = 0; k < length; ++k) s.pcm[k] = acc = static_cast<uint8_t>(acc + b.at(at + k));
      }
      at += length;
    }
    xm.instruments.push_back(std::move(ins));
  }
  return xm;
}

size_t trimmedLength(const Bytes& b, size_t at, size_t width) {
  size_t n = width;
  while (n > 0 && (b[at + n - 1] == ' ' || b[at + n - 1] == 0)) --n;
  return n;
}

Bytes makeUslm(const Xm& xm) {
  const Bytes& b = xm.bytes;
  Bytes out(2940, 0);
  out[0] = 'U', out[1] = 'S', out[2] = 'L', out[3] = 'M';
  const size_t title = trimmedLength(b, 17, 20);
  for (size_t k = 0; k < title; ++k) out[8 + k] = b[17 + k];
  // Linear table as in the XM flags, plus the kit's two player options.
  set16(out, 40, (xm.flags & 1) | 0x0C);
  set16(out, 42, 0);
  set16(out, 44, 6);
  set16(out, 46, xm.channels);
  set16(out, 48, xm.songLength);
  set16(out, 50, xm.patternCount);
  set16(out, 52, xm.restart);
  uint32_t sampleCount = 0;
  for (const XmInstrument& i : xm.instruments) sampleCount += static_cast<uint32_t>(i.samples.size());
  set16(out, 54, sampleCount);
  set16(out, 56, xm.instrumentCount);
  out[58] = static_cast<uint8_t>(xm.speed);
  out[59] = static_cast<uint8_t>(xm.bpm);
  for (size_t k = 0; k < 256; ++k) out[60 + k] = b[80 + k];
  for (size_t k = 0; k < 32; ++k) out[316 + k] = 128;

  for (uint32_t p = 0; p < xm.patternCount; ++p) {
    const XmPattern& pat = xm.patterns[p];
    set32(out, 380 + 4 * p, static_cast<uint32_t>(out.size()));
    const size_t block = out.size();
    out.resize(block + 12);
    out[block] = 'U', out[block + 1] = 'S', out[block + 2] = 'L', out[block + 3] = 'P';
    set32(out, block + 4, 12 + pat.packedSize);
    set16(out, block + 8, p);
    set16(out, block + 10, pat.rows);
    append(out, b, pat.header + pat.headerSize, pat.packedSize);
  }
  // What the samples and instruments will take, then the filling.
  size_t rest = 276 * xm.instrumentCount;
  for (const XmInstrument& ins : xm.instruments)
    for (const XmSample& s : ins.samples) rest += 62 + s.pcm.size();
  if (xm.patternCount == 0 || out.size() + rest > uslmBytes)
    throw std::runtime_error("the song does not fit the sound kit's module size");
  const size_t last = get32(out, 380 + 4 * (xm.patternCount - 1));
  out.resize(uslmBytes - rest, 0);
  set32(out, last + 4, static_cast<uint32_t>(out.size() - last));
  uint32_t sampleIndex = 0;
  for (const XmInstrument& ins : xm.instruments) {
    for (const XmSample& s : ins.samples) {
      set32(out, 1404 + 4 * sampleIndex++, static_cast<uint32_t>(out.size()));
      const size_t block = out.size();
      out.resize(block + 62, 0);
      out[block] = 'S', out[block + 1] = 'M', out[block + 2] = 'P', out[block + 3] = 'L';
      set32(out, block + 4, 62);
      for (size_t k = 0; k < 22; ++k) out[block + 8 + k] = b[s.header + 18 + k];
      const uint32_t loopStart = get32(b, s.header + 4);
      set32(out, block + 40, get32(b, s.header));
      set32(out, block + 44, loopStart);
      set32(out, block + 48, loopStart + get32(b, s.header + 8));
      const uint8_t type = b[s.header + 14];
      uint8_t flags = 0xA0;
      if (type & 0x10) flags |= 0x04;
      if (type & 0x03) flags |= 0x08;
      if ((type & 0x03) == 2) flags |= 0x10;
      out[block + 52] = flags;
      out[block + 53] = b[s.header + 12];
      out[block + 54] = b[s.header + 15];
      out[block + 55] = b[s.header + 16];
      set16(out, block + 56,
            static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(b[s.header + 13]))));
      set32(out, block + 58, static_cast<uint32_t>(block + 62));
      uint8_t previous = 0;
      for (uint8_t v : s.pcm) {
        out.push_back(static_cast<uint8_t>(v - previous));
        previous = v;
      }
    }
  }
  for (uint32_t i = 0; i < xm.instrumentCount; ++i) {
    const XmInstrument& ins = xm.instruments[i];
    set32(out, 2428 + 4 * i, static_cast<uint32_t>(out.size()));
    const size_t block = out.size();
    out.resize(block + 42, 0);
    out[block] = 'I', out[block + 1] = 'N', out[block + 2] = 'S', out[block + 3] = 'T';
    set32(out, block + 4, 276);
    for (size_t k = 0; k < 22; ++k) out[block + 8 + k] = b[ins.header + 4 + k];
    set16(out, block + 40, static_cast<uint32_t>(ins.samples.size()));
    append(out, b, ins.header + 29, 234);
  }
  return out;
}

Bytes makeMxm(const Xm& xm) {
  const Bytes& b = xm.bytes;
  Bytes out(1872, 0);
  out[0] = 'M', out[1] = 'X', out[2] = 'M', out[3] = 0;
  set32(out, 4, xm.songLength);
  set32(out, 8, xm.restart);
  set32(out, 12, xm.channels);
  set32(out, 16, xm.patternCount);
  set32(out, 20, xm.instrumentCount);
  out[24] = static_cast<uint8_t>(xm.speed);
  out[25] = static_cast<uint8_t>(xm.bpm);
  out[26] = static_cast<uint8_t>((xm.flags & 1) | 0x04);
  // The player's pitch limits for slides.
  set32(out, 40, static_cast<uint32_t>(-18432));
  set32(out, 44, 24576);
  for (size_t k = 0; k < 32; ++k) out[48 + k] = 128;
  for (size_t k = 0; k < 256; ++k) out[80 + k] = b[80 + k];
  append(out, b, 17, 20);
  append(out, b, 38, 20);
  for (uint32_t i = 0; i < xm.instrumentCount; ++i) {
    const XmInstrument& ins = xm.instruments[i];
    set32(out, 336 + 4 * i, static_cast<uint32_t>(out.size()));
    append(out, b, ins.header, ins.headerSize + 40 * ins.samples.size());
  }
  size_t lastPattern = 0;
  for (uint32_t p = 0; p < xm.patternCount; ++p) {
    const XmPattern& pat = xm.patterns[p];
    lastPattern = out.size();
    set32(out, 848 + 4 * p, static_cast<uint32_t>(out.size()));
    const Bytes masked =
        orvane::maskRows({b.data() + pat.header + pat.headerSize, pat.packedSize}, pat.rows, xm.channels);
    out.resize(out.size() + 9, 0);
    set32(out, lastPattern, 9);
    set16(out, lastPattern + 5, pat.rows);
    set16(out, lastPattern + 7, static_cast<uint32_t>(masked.size()));
    out.insert(out.end(), masked.begin(), masked.end());
  }
  if (xm.patternCount == 0 || out.size() > mxmSampleOffset)
    throw std::runtime_error("the song's patterns do not fit before the GUS player's sample data");
  const size_t filled = get16(out, lastPattern + 7) + (mxmSampleOffset - out.size());
  if (filled > 0xFFFF) throw std::runtime_error("the last pattern block cannot hold the filling");
  set16(out, lastPattern + 7, static_cast<uint32_t>(filled));
  out.resize(mxmSampleOffset, 0);
  set32(out, 28, static_cast<uint32_t>(out.size()));
  uint32_t bytes8 = 0, samples16 = 0;
  uint8_t previous8 = 0;
  for (const XmInstrument& ins : xm.instruments)
    for (const XmSample& s : ins.samples)
      if (!s.sixteen)
        for (uint8_t v : s.pcm) {
          out.push_back(static_cast<uint8_t>(v - previous8));
          previous8 = v;
          ++bytes8;
        }
  uint16_t previous16 = 0;
  for (const XmInstrument& ins : xm.instruments)
    for (const XmSample& s : ins.samples)
      if (s.sixteen)
        for (size_t k = 0; k + 1 < s.pcm.size(); k += 2) {
          const uint16_t v = orvane::readLe16(s.pcm.data() + k);
          orvane::appendLe16(out, static_cast<uint16_t>(v - previous16));
          previous16 = v;
          ++samples16;
        }
  set32(out, 32, bytes8);
  set32(out, 36, samples16);
  if (bytes8 != mxmSampleBytes || samples16 != 0)
    throw std::runtime_error(
        "the GUS player's song holds 24,432 bytes of 8-bit sample data and no 16-bit data");
  return out;
}

Bytes readFile(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) throw std::runtime_error(std::string("cannot read ") + path);
  Bytes b;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  return b;
}

void writeFile(const char* path, const Bytes& b) {
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
    throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvane-make-containers SONG.xm OUT.uslm OUT.mxm\n");
    return 2;
  }
  try {
    const Xm xm = parse(readFile(argv[1]));
    const Bytes uslm = makeUslm(xm), mxm = makeMxm(xm);
    writeFile(argv[2], uslm);
    writeFile(argv[3], mxm);
    std::printf("%s: %zu bytes, %s: %zu bytes\n", argv[2], uslm.size(), argv[3], mxm.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-make-containers: %s\n", e.what());
    return 1;
  }
  return 0;
}
