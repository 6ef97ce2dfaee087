// What the command line refuses beyond malformed values: combinations that
// mean nothing, seconds past the end of the show, and a stdout that cannot
// take the usage text. And what an error line does with what it echoes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/program.h"
#include "app/cli/show_length.h"

namespace orvane {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += a + " ";
  return line;
}

// Each refusal names both sides (or the limit) in one line.
TEST(OptionLimits, MeaninglessCombinationsAndSecondsPastTheEndAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> named;
  };
  const double length = showLengthSeconds(Build::soundKit);
  const Case cases[] = {
      {{"--capture", "d", "--start-at", "50"}, {"--start-at", "--capture", "--from"}},
      {{"--start-at", "5", "--dump-assets", "d"}, {"--start-at", "--dump-assets"}},
      {{"--dump-assets", "d", "--fullscreen", "--scale", "3"}, {"--fullscreen", "--dump-assets"}},
      {{"--capture", "d", "--scale", "2"}, {"--scale", "--capture"}},
      {{"--square-pixels", "--capture", "d"}, {"--square-pixels", "--capture"}},
      {{"--capture", "d", "--filter", "smooth"}, {"--filter", "--capture"}},
      {{"--dump-assets", "d", "--display", "1"}, {"--display", "--dump-assets"}},
      {{"--integer", "--capture", "d"}, {"--integer", "--capture"}},
      {{"--capture", "d", "--raw-screenshots"}, {"--raw-screenshots", "--capture"}},
      {{"--start-at", "300000000000000000"}, {"--start-at", "167.58 s"}},
      {{"--start-at", "167.6"}, {"--start-at", "167.58 s"}},
      {{"--start-at", "167.581"}, {"--start-at", "167.58 s"}},
      {{"--capture", "d", "--from", "1000"}, {"--from", "167.58 s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const auto parsed = parseOptions(c.args, "orvane", length);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    const std::string& error = std::get<std::string>(parsed);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    for (const char* name : c.named) EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  // Up to the end itself they are fine, and a --to past it means the whole show.
  // The end as the refusal prints it is the end itself.
  for (const auto& [args, startAt, from] :
       {std::tuple{std::vector<std::string>{"--start-at", "167.58"}, length, 0.0},
        {{"--capture", "d", "--from", "167.58"}, 0.0, length},
        {{"--start-at", "167.5"}, 167.5, 0.0}}) {
    SCOPED_TRACE(joined(args));
    const auto parsed = parseOptions(args, "orvane", length);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<Options>(parsed).startAt, startAt);
    EXPECT_EQ(std::get<Options>(parsed).from, from);
  }
  for (const std::vector<std::string>& good :
       {std::vector<std::string>{"--start-at", "167.5"},
        {"--capture", "d", "--from", "167.5", "--to", "263530000000000000"},
        {"--fullscreen", "--scale", "2", "--start-at", "3"}}) {
    SCOPED_TRACE(joined(good));
    const auto parsed = parseOptions(good, "orvane", length);
    EXPECT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
  }
}

// A 100 KB value, or one with a line break, still gives one short line.
TEST(OptionLimits, EchoedValuesAreCutAndKeptOnOneLine) {
  const std::string huge(100000, 'x');
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--scale", huge},
                                               {huge},
                                               {"--start-at", "1\nnext line"},
                                               {"--\xC3\xA9" + std::string(200, '\xC3') + "\xA9"}}) {
    const auto parsed = parseOptions(args, "orvane");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    const std::string& error = std::get<std::string>(parsed);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("--help"), std::string::npos) << error.substr(0, 300);
  }
}

int runWithStdoutTo(const char* file, std::vector<std::string> args, std::string& err) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(file, O_WRONLY);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  testing::internal::CaptureStderr();
  const int code = runProgram(
      static_cast<int>(argv.size()), argv.data(), Build::soundKit,
      [](Platform&) -> std::unique_ptr<MusicBinding> { return nullptr; }, Modes{});
  err = testing::internal::GetCapturedStderr();
  std::fflush(stdout);
  std::clearerr(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return code;
}

// `orvane --help > /dev/full` must not pass for success.
TEST(OptionLimits, UsageAndVersionReportAFailedWrite) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    std::string err;
    EXPECT_EQ(runWithStdoutTo("/dev/full", {"orvane", option}, err), 1);
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(runWithStdoutTo("/dev/null", {"orvane", option}, err), 0);
    EXPECT_EQ(err, "");
  }
}

// The usage fits a terminal of 80 columns, and tells what a script sees
// when a run is stopped by a signal.
TEST(OptionLimits, UsageFitsEightyColumnsAndGivesTheSignalExitCodes) {
  for (const char* name : {"orvane", "orvane-gus"}) {
    SCOPED_TRACE(name);
    const std::string usage = usageText(name);
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(usage.find("128+N"), std::string::npos);
    EXPECT_NE(usage.find("130"), std::string::npos);
    EXPECT_NE(usage.find("-h, --help"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvane
