// Composes the show's soundtrack and writes it as an XM module.
//
// Usage: orvane-make-song OUT.xm
//
// "Slow Orbit Over Haze": 29 orders over 20 patterns, 8 channels, 9 samples
// in 8 instruments, starting at speed 12 and tempo 125. The parts live in
// tools/song/: the instruments, the score, and the tempos that bring the
// score's sections and hits to the show's scenes and flashes at every
// sound device's rate.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "music/xm_names.h"
#include "tools/song/song.h"

namespace {

using namespace song;

// Grows the module in memory from front to back. Nothing is patched afterwards, so a size that
// precedes its data has to be known before it is written.
struct Writer {
  std::vector<uint8_t> bytes;
  void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { orvane::appendLe16(bytes, static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { orvane::appendLe32(bytes, v); }
  // Emits exactly `width` bytes whatever the length of `s`: a shorter string is padded and a
  // longer one is cut without a terminator, so the fields after it keep their offsets.
  void text(const std::string& s, size_t width, char pad) {
    for (size_t i = 0; i < width; ++i)
      u8(i < s.size() ? static_cast<uint8_t>(s[i]) : static_cast<uint8_t>(pad));
  }
};

// Always the flagged form: one rule, so the containers can keep the rows as
// they are.
std::vector<uint8_t> pack(const Grid& grid, int pattern) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r)
    for (const Cell& c : grid.row(pattern, r)) {
      // Bit 7 marks a packed cell, and the low bits say which bytes follow, in the order they are
      // pushed below. An empty cell is the single byte 0x80; one with just a note and an
      // instrument is 0x83 and two bytes. A zero field is left out because a reader takes an
      // absent field as zero.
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
  // The header size counts from this field through the 22 zero bytes after the fadeout, which adds
  // up to 263 when the keymap has 96 entries. Adding or dropping a byte in between shifts
  // everything a reader finds next.
  w.u32(263);
  w.text(ins.name, 22, '\0');
  w.u8(0);
  w.u16(static_cast<unsigned>(ins.samples.size()));
  // Size of one sample header as written in the first loop over the samples: three 32-bit fields,
  // six bytes and a 22-byte name.
  w.u32(40);
  for (uint8_t k : ins.keymap) w.u8(k);
  // The envelope always takes 12 slots of two words, with unused ones zeroed, so an instrument may
  // have at most 12 points.
  for (size_t i = 0; i < 12; ++i) {
    const bool used = i < ins.volume.points.size();
    w.u16(used ? ins.volume.points[i].first : 0);
    w.u16(used ? ins.volume.points[i].second : 0);
  }
  for (int i = 0; i < 24; ++i) w.u16(0);
  w.u8(static_cast<unsigned>(ins.volume.points.size()));
  w.u8(0);
  w.u8(ins.volume.sustain < 0 ? 0 : static_cast<unsigned>(ins.volume.sustain));
  w.u8(0), w.u8(0), w.u8(0), w.u8(0), w.u8(0);
  // Bit 0 turns the envelope on and bit 1 its sustain point. A negative sustain is stored as point
  // 0 above, and leaving bit 1 clear keeps that point from acting.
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
    w.u8(s.loopLength ? (s.pingPong ? 2 : 1) : 0);
    w.u8(s.panning);
    w.u8(static_cast<uint8_t>(s.relativeNote));
    w.u8(0);
    w.text(s.name, 22, ' ');
  }
  // Sample data follows only after all the headers of the instrument. Each byte is the difference
  // from the one before, modulo 256, starting from 0 for every sample: 100 followed by -100 stores
  // 56, and 100 + 56 wraps back to -100.
  for (const Sample& s : ins.samples) {
    int8_t previous = 0;
    for (int8_t v : s.data) {
      w.u8(static_cast<uint8_t>(v - previous));
      previous = v;
    }
  }
}

std::vector<uint8_t> writeXm(const Grid& grid, const std::vector<Instrument>& ins) {
  Writer w;
  w.text("Extended Module: ", 17, ' ');
  w.text(orvane::songTitle, 20, ' ');
  w.u8(0x1A);
  w.text(orvane::xmTrackerName, 20, ' ');
  w.u16(0x0104);
  // Counted from this field itself: 4 bytes, eight 16-bit words and the 256-byte order table.
  w.u32(276);
  w.u16(orderCount);
  w.u16(0);
  w.u16(channels);
  w.u16(patternCount);
  w.u16(static_cast<unsigned>(ins.size()));
  w.u16(1);  // linear frequency table
  // The starting speed must match the 12 that main compares the first pattern with, since main
  // places no speed command there when they agree.
  w.u16(12);
  w.u16(125);
  for (size_t i = 0; i < 256; ++i) w.u8(i < orderTable.size() ? orderTable[i] : 0);
  for (int p = 0; p < patternCount; ++p) {
    const std::vector<uint8_t> packed = pack(grid, p);
    // Pattern header length, itself included: 4 + 1 + 2 + 2. The packed size is a 16-bit field, so
    // a pattern must pack to less than 65536 bytes.
    w.u32(9);
    w.u8(0);
    w.u16(rows);
    w.u16(static_cast<unsigned>(packed.size()));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
  }
  for (const Instrument& i : ins) writeInstrument(w, i);
  return w.bytes;
}

// A speed or tempo command on the first channel of a pattern row whose
// effect column the score left free.
bool placeCommand(Grid& grid, int pattern, int row, uint8_t param) {
  for (int ch : {chKick, chHat, chBass, chSnare, chPadA, chPadB, chKeys, chLead}) {
    Cell& c = grid.patterns[static_cast<size_t>(pattern * rows + row)][static_cast<size_t>(ch)];
    // A parameter with effect 0 is still a command (arpeggio), so both must be zero for the column
    // to count as free.
    if (!c.effect && !c.param) {
      // Effect F serves both uses: a parameter below 0x20 sets the speed, a higher one the tempo.
      c.effect = 0xF, c.param = param;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-song OUT.xm\n");
    return 2;
  }
  const Timings timing = solveTiming();
  // The score is composed before the commands are placed, so that they take only columns it left
  // free.
  Grid grid = compose(rowTimes(timing, deviceRates[0]));
  for (int p = 0; p < patternCount; ++p) {
    const Timing& t = timing[static_cast<size_t>(p)];
    for (int r = 0; r < rows; ++r) {
      const int bpm = tempoCommand(r, t);
      // The speed where it changes from the pattern played before.
      const bool newSpeed =
          r == 0 && (p == 0 ? t.speed != 12 : t.speed != timing[static_cast<size_t>(p) - 1].speed);
      // A row needing both commands uses two channels, as the first call fills the column it finds
      // and the second moves on. A `bpm` of 0 means no tempo command here.
      if ((newSpeed && !placeCommand(grid, p, r, static_cast<uint8_t>(t.speed))) ||
          (bpm && !placeCommand(grid, p, r, static_cast<uint8_t>(bpm)))) {
        std::fprintf(stderr, "pattern %d row %d has no free effect column for its speed or tempo\n", p, r);
        return 1;
      }
    }
  }
  const double worst = worstError(timing);
  double shortest = 1e9;
  for (int rate : deviceRates) shortest = std::min(shortest, rowTimes(timing, rate).end);
  // Even at the device rate where the song is shortest, it must outlast the final scene bound by
  // two units.
  if (shortest * unitsPerSecond < sceneBounds.back() + 2) {
    std::fprintf(stderr, "the song ends at %.2f s, before the show\n", shortest);
    return 1;
  }
  if (worst > 1) {
    std::fprintf(stderr, "a scene start or flash peak misses its row by %.2f of its tolerance\n", worst);
    printErrors(timing, stderr);
    return 1;
  }
  const std::vector<Instrument> instruments = makeInstruments();
  size_t sampleBytes = 0, samples = 0;
  for (const Instrument& i : instruments)
    for (const Sample& s : i.samples) sampleBytes += s.data.size(), ++samples;
  if (sampleBytes != sampleBudget || samples != 9) {
    std::fprintf(stderr, "%zu samples of %zu bytes, not 9 of %zu\n", samples, sampleBytes, sampleBudget);
    return 1;
  }

  const std::vector<uint8_t> xm = writeXm(grid, instruments);
  FILE* f = std::fopen(argv[1], "wb");
  // Closing is part of the test because buffered bytes may fail to reach the disk only then.
  if (!f || std::fwrite(xm.data(), 1, xm.size(), f) != xm.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes, at least %.2f s; scenes and flash peaks within %.2f of their tolerances\n",
              argv[1], xm.size(), shortest, worst);
  for (int p = 0; p < patternCount; ++p) {
    const Timing& t = timing[static_cast<size_t>(p)];
    std::printf("%d:%d@%d/%d@%d/%d ", p, t.bpm, t.split, t.bpm2, t.split2, t.bpm3);
  }
  std::printf("\n");
  return 0;
}
