// The two song containers against the XM song they were made from.
#include <gtest/gtest.h>

#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "music/mxm_song.h"
#include "music/uslm_song.h"
#include "tests/music/song_files.h"

namespace orvane {
namespace {

using test::bytesOf;
using test::le16;
using test::le32;

// The song's form: its repeats are verses and choruses.
constexpr uint8_t songOrders[29] = {0,  1,  2,  3,  8,  4,  9,  5,  7,  5,  7,  6,  5,  7, 10,
                                    11, 10, 11, 12, 13, 14, 15, 16, 17, 16, 17, 18, 18, 19};

TEST(UslmSong, HeaderCarriesTheSongValues) {
  const auto b = bytesOf(embedded::song_uslm());
  // The reads below index raw bytes, so a short file must stop the test here and not merely be
  // recorded as a failure.
  ASSERT_GE(b.size(), UslmSong::headerBytes);
  // The 29 bytes are the 4-byte tag, four zeros, the 20-character title from offset 8 and its
  // closing NUL.
  EXPECT_EQ(0, std::memcmp(b.data(), "USLM\0\0\0\0Slow Orbit Over Haze\0", 29));
  EXPECT_EQ(0x0Du, le16(b, 40));
  EXPECT_EQ(0u, le16(b, 42));
  EXPECT_EQ(6u, le16(b, 44));
  EXPECT_EQ(8u, le16(b, 46));
  EXPECT_EQ(29u, le16(b, 48));
  EXPECT_EQ(20u, le16(b, 50));
  EXPECT_EQ(0u, le16(b, 52));
  EXPECT_EQ(9u, le16(b, 54));
  EXPECT_EQ(8u, le16(b, 56));
  EXPECT_EQ(12, b[58]);
  EXPECT_EQ(125, b[59]);
  EXPECT_EQ(0, std::memcmp(b.data() + 60, songOrders, 29));
  // The order table has 256 slots, of which the song fills 29. The rest must be zero, up to offset
  // 60 + 256 = 316, where the next 32 bytes begin.
  for (size_t k = 29; k < 256; ++k) EXPECT_EQ(0, b[60 + k]) << k;
  for (size_t k = 0; k < 32; ++k) EXPECT_EQ(128, b[316 + k]);
  for (size_t k = 0; k < 32; ++k) EXPECT_EQ(0, b[348 + k]);
}

// Walking the blocks in file order: each table's used entries are exactly
// the blocks, each block ends where the next begins, the last at the end.
TEST(UslmSong, BlocksChainFromHeaderToEnd) {
  const auto b = bytesOf(embedded::song_uslm());
  // This is the offset where the next block must start. It carries over from one table to the
  // next, so the tables below must stay listed in the order their blocks have in the file.
  size_t at = UslmSong::headerBytes;
  struct Table {
    size_t offset, entries, used;
    const char* tag;
  };
  for (const Table& t :
       {Table{UslmSong::patternTable, 256, 20, "USLP"}, Table{UslmSong::sampleTable, 256, 9, "SMPL"},
        Table{UslmSong::instrumentTable, 128, 8, "INST"}}) {
    for (size_t i = 0; i < t.entries; ++i) {
      const uint32_t entry = le32(b, t.offset + 4 * i);
      // Unused entries must be zero and take up no space, so they leave the running offset alone.
      if (i >= t.used) {
        EXPECT_EQ(0u, entry) << t.tag << " entry " << i;
        continue;
      }
      // The offset is about to be used for reading the block, so a mismatch ends the test instead
      // of walking on from a wrong place.
      ASSERT_EQ(at, entry) << t.tag << " entry " << i;
      ASSERT_EQ(0, std::memcmp(b.data() + at, t.tag, 4));
      const uint32_t size = le32(b, at + 4);
      if (std::strcmp(t.tag, "SMPL") == 0) {
        EXPECT_EQ(62u, size);
        // The field at 58 holds the file offset of the sample's data, which follows its 62-byte
        // header directly.
        EXPECT_EQ(at + 62, le32(b, at + 58));
        // 0xA0 is bits 7 and 5 together, and comparing the masked value with 0xA0 demands both.
        EXPECT_EQ(0xA0, b[at + 52] & 0xA0) << "sample " << i << " must be marked as differences to prepare";
        // A sample's block size covers only its header. The data length at offset 40 has to be
        // added to reach the next block.
        at += size + le32(b, at + 40);
      } else {
        if (std::strcmp(t.tag, "INST") == 0) {
          EXPECT_EQ(276u, size);
        }
        if (std::strcmp(t.tag, "USLP") == 0) {
          EXPECT_EQ(i, le16(b, at + 8));
          EXPECT_EQ(64u, le16(b, at + 10));
        }
        at += size;
      }
    }
  }
  // Ending exactly at the file size shows that no bytes are left over after the last instrument.
  EXPECT_EQ(b.size(), at);
  EXPECT_EQ(57012u, b.size()) << "the module's size in the program's data";
  // Seven instruments with one sample and one with two make 9, the number of used sample table
  // entries.
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(i == 3 ? 2u : 1u, le16(b, le32(b, UslmSong::instrumentTable + 4 * i) + 40))
        << "instrument " << i << ": only the fourth, the hats, has two samples";
}

TEST(UslmSong, PreparationResolvesExactlyTheUsedEntries) {
  UslmSong song(embedded::song_uslm());
  // This copy has to be taken before prepareSong, which changes the module in place.
  const std::vector<uint8_t> before = song.module;
  song.prepareSong();
  struct Table {
    size_t offset, used;
    // The span covers the whole pointer array and not just the used part, so the loop also checks
    // that the remaining pointers are null.
    std::span<uint8_t* const> blocks;
  };
  for (const Table& t : {Table{UslmSong::patternTable, 20, song.patternBlocks},
                         Table{UslmSong::sampleTable, 9, song.sampleBlocks},
                         Table{UslmSong::instrumentTable, 8, song.instrumentBlocks}}) {
    for (size_t i = 0; i < t.blocks.size(); ++i) {
      const uint32_t entry = le32(song.module, t.offset + 4 * i);
      EXPECT_EQ(le32(before, t.offset + 4 * i), entry) << "the 32-bit field itself is left as it was";
      if (i < t.used)
        EXPECT_EQ(song.module.data() + entry, t.blocks[i]);
      else
        EXPECT_EQ(nullptr, t.blocks[i]);
    }
  }
  // The file itself has both bits set in each sample, so zero here is the work of prepareSong.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(0, song.sampleBlocks[i][52] & 0xA0) << "bits 5 and 7 cleared";
}

// A garbage table entry must not become an address outside the module.
TEST(UslmSong, EntryPastTheEndResolvesToNothing) {
  UslmSong song(embedded::song_uslm());
  // The entry lies 10 bytes before the module's end, so its start alone would pass a simple bounds
  // check. What cannot fit there is the block: an instrument takes 276 bytes. Slot 100 is free, as
  // the song uses only slots 0 to 7.
  const uint32_t past = static_cast<uint32_t>(song.module.size() - 10);
  std::memcpy(song.module.data() + UslmSong::instrumentTable + 4 * 100, &past, 4);
  song.prepareSong();
  EXPECT_EQ(nullptr, song.instrumentBlocks[100]);
}

// Both containers must give back the same XM image, so a change to how either one stores the song
// shows up here even if its own header checks still pass.
TEST(SongContainers, RebuildTheXmSongByteForByte) {
  const auto xm = bytesOf(embedded::song_xm());
  UslmSong uslm(embedded::song_uslm());
  uslm.prepareSong();
  EXPECT_EQ(xm, uslm.rebuildXm());
  MxmSong mxm(embedded::song_mxm());
  ASSERT_EQ(1, mxm.initialise());
  EXPECT_EQ(xm, mxm.rebuildXm());
}

TEST(MxmSong, HeaderCarriesTheSongValues) {
  const auto b = bytesOf(embedded::song_mxm());
  ASSERT_GE(b.size(), MxmSong::headerBytes);
  EXPECT_EQ(0, std::memcmp(b.data(), "MXM\0", 4));
  EXPECT_EQ(40654u, b.size()) << "the song's size in the program's data";
  EXPECT_EQ(29u, le32(b, 4));
  EXPECT_EQ(0u, le32(b, 8));
  EXPECT_EQ(8u, le32(b, 12));
  EXPECT_EQ(20u, le32(b, 16));
  EXPECT_EQ(8u, le32(b, 20));
  EXPECT_EQ(12, b[24]);
  EXPECT_EQ(125, b[25]);
  EXPECT_EQ(5, b[26]);
  EXPECT_EQ(0, b[27]);
  // The field is signed but read as unsigned, so the expected value is cast the same way: -18432
  // becomes 0xFFFFB800.
  EXPECT_EQ(static_cast<uint32_t>(-18432), le32(b, 40));
  EXPECT_EQ(24576u, le32(b, 44));
  for (size_t k = 0; k < 32; ++k) EXPECT_EQ(128, b[48 + k]);
  // The order table sits at 80 here and at 60 in the other container. Its 256 bytes end at 336,
  // where the instrument offsets start, and those 128 entries of 4 bytes end at 848, where the
  // pattern offsets start.
  EXPECT_EQ(0, std::memcmp(b.data() + 80, embedded::song_uslm().data() + 60, 256)) << "same order table";
  EXPECT_EQ(16222u, le32(b, 28)) << "where the 8-bit sample data starts";
  EXPECT_EQ(24432u, le32(b, 32)) << "8-bit sample bytes";
  EXPECT_EQ(0u, le32(b, 36)) << "no 16-bit samples";
  // In numbers, 16222 + 24432 = 40654.
  EXPECT_EQ(b.size(), le32(b, 28) + le32(b, 32)) << "the 8-bit data ends the song";
  for (size_t i = 0; i < 128; ++i) EXPECT_EQ(i < 8, le32(b, 336 + 4 * i) != 0) << "instrument " << i;
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(i < 20, le32(b, 848 + 4 * i) != 0) << "pattern " << i;
}

TEST(MxmSong, InitialiseClearsTheDeltaFlagAndRefusesOtherSongs) {
  MxmSong song(embedded::song_mxm());
  ASSERT_EQ(1, song.initialise());
  // The file holds 5 in this byte. Clearing bit 2 leaves 1.
  EXPECT_EQ(1, song.workArea[26]);
  // These 22 bytes are offsets 4 to 25, stopping just before the byte that initialise changes.
  EXPECT_EQ(0, std::memcmp(song.workArea.data() + 4, embedded::song_mxm().data() + 4, 22));
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(i < 20, song.patternBlocks[i] != nullptr);

  // One wrong byte in the tag is enough: initialise must return 0 and leave the pattern pointers
  // null.
  std::vector<uint8_t> bad = bytesOf(embedded::song_mxm());
  bad[0] = 'X';
  MxmSong other(bad);
  EXPECT_EQ(0, other.initialise());
  EXPECT_EQ(nullptr, other.patternBlocks[0]);
}

// One way of obtaining the XM image. The maker is a plain function pointer, so the lambdas given
// for it cannot capture anything.
struct Rebuilt {
  const char* name;
  std::vector<uint8_t> (*make)();
};

class RebuiltImage : public testing::TestWithParam<Rebuilt> {};

TEST_P(RebuiltImage, LoadsInLibopenmptWithTheSongsCounts) {
  const std::vector<uint8_t> xm = GetParam().make();
  std::ostringstream log;
  // The constructor throws if libopenmpt cannot load the image, which fails the test before any
  // count is compared.
  openmpt::module mod(xm, log);
  EXPECT_EQ(8, mod.get_num_channels());
  EXPECT_EQ(29, mod.get_num_orders());
  EXPECT_EQ(20, mod.get_num_patterns());
  EXPECT_EQ(8, mod.get_num_instruments());
  EXPECT_EQ(9, mod.get_num_samples());
  for (int o = 0; o < 29; ++o) EXPECT_EQ(songOrders[o], mod.get_order_pattern(o)) << "order " << o;
  EXPECT_EQ(12, mod.get_current_speed());
  EXPECT_EQ(125, mod.get_current_tempo());
  EXPECT_EQ("Slow Orbit Over Haze", mod.get_metadata("title"));
  EXPECT_EQ("", mod.get_metadata("warnings"));
  EXPECT_GT(mod.get_duration_seconds(), 167.6) << "the song must outlast the show";
  EXPECT_LT(mod.get_duration_seconds(), 175.0);
}

INSTANTIATE_TEST_SUITE_P(Containers, RebuiltImage,
                         testing::Values(Rebuilt{"xm", [] { return bytesOf(embedded::song_xm()); }},
                                         Rebuilt{"uslm",
                                                 [] {
                                                   UslmSong s(embedded::song_uslm());
                                                   s.prepareSong();
                                                   return s.rebuildXm();
                                                 }},
                                         Rebuilt{"mxm",
                                                 [] {
                                                   MxmSong s(embedded::song_mxm());
                                                   s.initialise();
                                                   return s.rebuildXm();
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tonal parts are played from loops long enough to move inside (their
// layers beat, their brightness breathes), not from single wave cycles: at
// least two samples loop over 2,000 frames or more.
TEST(SongSamples, TwoLongLoopsAtLeast) {
  const auto xm = bytesOf(embedded::song_xm());
  // An XM header's size counts from the size field itself at offset 60, hence the 60 added here.
  size_t at = 60 + le32(xm, 60);
  // Each pattern is a header, whose length comes first, followed by the packed data, whose length
  // is at offset 7 of that header.
  for (uint32_t p = 0; p < le16(xm, 70); ++p) at += le32(xm, at) + le16(xm, at + 7);
  int longLoops = 0, samples = 0;
  for (uint32_t i = 0; i < le16(xm, 72); ++i) {
    // The sample count must be read before the offset moves past the instrument header.
    const uint32_t count = le16(xm, at + 27);
    at += le32(xm, at);
    size_t data = 0;
    for (uint32_t k = 0; k < count; ++k, ++samples) {
      const size_t h = at + 40 * k;
      const bool looped = (xm[h + 14] & 3) != 0, sixteen = (xm[h + 14] & 0x10) != 0;
      // Loop lengths are stored in bytes, so a 16-bit loop needs 4,000 bytes to reach 2,000
      // frames.
      longLoops += looped && le32(xm, h + 8) / (sixteen ? 2 : 1) >= 2000;
      data += le32(xm, h);
    }
    // An instrument's 40-byte sample headers all come before its sample data, so the data lengths
    // are summed first and skipped together.
    at += 40 * count + data;
  }
  EXPECT_EQ(xm.size(), at) << "every sample walked";
  EXPECT_EQ(9, samples);
  EXPECT_GE(longLoops, 2);
}

}  // namespace
}  // namespace orvane
