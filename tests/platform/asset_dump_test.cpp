/*
 * Dumps the sound-kit build's assets into a temporary folder and compares the written font with
 * the one in the source tree, then drives the writer alone against a path that cannot be created.
 */
#include "platform/host/asset_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "music/kit/sound_kit_binding.h"
#include "tests/platform/temp_dir.h"

namespace orvane {
namespace {

std::vector<char> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetDump, WritesTheRomFontAsTheFontBuilderSeesIt) {
  testing_support::TempDir dir;
  testing::internal::CaptureStdout();
  const int code = runAssetDump(dir.str(), Build::soundKit, makeSoundKitBinding);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  const auto font = readFile(dir.path() / "font-8x8.bin");
  // readFile returns an empty vector for a missing file, so without this size check two missing
  // fonts would compare equal.
  EXPECT_EQ(font.size(), 1024u);
  EXPECT_EQ(font, readFile(std::filesystem::path(ORVANE_SOURCE_DIR) / "data/font-8x8.bin"));
  EXPECT_NE(console.find("Wait."), std::string::npos);
}

TEST(AssetDump, AWriteFailureIsReportedWithTheFile) {
  AssetWriter out("/proc/orvane-not-a-dir");
  const uint8_t byte = 1;
  out.writeBytes("a.bin", {&byte, 1});
  out.writeBytes("b.bin", {&byte, 1});
  // Both writes fail, and the first failing path is the one kept.
  EXPECT_EQ(out.failure(), "/proc/orvane-not-a-dir/a.bin");
}

}  // namespace
}  // namespace orvane
