/*
 * Writes small files through OutputFile and writeWholeFile in a fresh temporary directory, then
 * checks both the contents and the list of names left there. The listing matters as much as the
 * text, since it shows whether a temporary file is still present. An OutputFile goes through
 * create, any writes, and commit; leaving out the commit is how the abandoned case is produced.
 */
#include "app/formats/output_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span leaves out the terminating NUL and only borrows the text, which is fine for the string
// literals passed here.
std::span<const uint8_t> bytes(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// Directory order is unspecified, so callers compare whole lists only where a single name is
// expected.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Until commit() the final name keeps what it had; a file never committed
// leaves nothing at all, not even its temporary name.
TEST(OutputFile, TheFinalNameChangesOnlyAtCommit) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "out.txt";
  std::ofstream(path) << "old";
  {
    // The inner scope destroys the file without a commit, which is what must remove the temporary
    // name.
    OutputFile file;
    ASSERT_TRUE(file.create(path.string()));
    ASSERT_TRUE(file.write(bytes("new, unfinished")));
    EXPECT_EQ(readText(path), "old");
    ASSERT_EQ(namesIn(dir.path()).size(), 2u);
  }
  EXPECT_EQ(readText(path), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});

  OutputFile file;
  ASSERT_TRUE(file.create(path.string()));
  ASSERT_TRUE(file.write(bytes("header, then a record cut short")));
  ASSERT_TRUE(file.writeAt(0, bytes("HEADER")));
  // Keeps "HEADER, then a", which is 14 bytes. The next write must land at offset 14, not at the
  // old end of 31, to give the text expected below.
  ASSERT_TRUE(file.truncate(14));
  ASSERT_TRUE(file.write(bytes("!")));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(readText(path), "HEADER, then a!");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});
}

// A symlink under the final name is replaced; its target is never written.
TEST(OutputFile, ASymlinkIsReplacedNotFollowed) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "target.txt";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir.path() / "out.txt");
  // An empty string means success; otherwise the result is the error text.
  ASSERT_EQ(writeWholeFile((dir.path() / "out.txt").string(), bytes("mine")), "");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out.txt"));
  EXPECT_EQ(readText(dir.path() / "out.txt"), "mine");
  EXPECT_EQ(readText(target), "keep");
}

TEST(OutputFile, ErrorsNameTheFileAndTheReason) {
  EXPECT_EQ(writeWholeFile("/proc/orvane-none/x.bin", bytes("x")),
            "cannot write /proc/orvane-none/x.bin: No such file or directory");
  testing_support::TempDir dir;
  // A directory already holding the final name lets the temporary file be written and makes only
  // the rename fail. The listing below then shows that the temporary file was removed.
  fs::create_directory(dir.path() / "taken");
  EXPECT_EQ(writeWholeFile((dir.path() / "taken").string(), bytes("x")),
            "cannot rename into " + (dir.path() / "taken").string() + ": Is a directory");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
}

// The temporary names are recognisable, so a run can clear those a killed run left.
TEST(OutputFile, TemporaryNamesAreRecognised) {
  testing_support::TempDir dir;
  OutputFile file;
  ASSERT_TRUE(file.create((dir.path() / "frames.tsv").string()));
  const auto names = namesIn(dir.path());
  ASSERT_EQ(names.size(), 1u);
  std::string finalName;
  EXPECT_TRUE(isTemporaryName(names[0], &finalName)) << names[0];
  EXPECT_EQ(finalName, "frames.tsv");
  // The last two are near misses: g is not a hex digit, and the other name lacks the leading dot.
  for (const char* name :
       {"frames.tsv", ".frames.tsv", ".frames.tsv.part", ".x.0123456g.part", "a.0123abcd.part"})
    EXPECT_FALSE(isTemporaryName(name)) << name;
}

}  // namespace
}  // namespace orvane
