#include "platform/console_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(ConsoleUtf8, OnlyTheSquareMarkChanges) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"\xFE", "\xE2\x96\xA0"},
      {"    \xFE Wait.", "    \xE2\x96\xA0 Wait."},
      {"\xFE\xFE", "\xE2\x96\xA0\xE2\x96\xA0"},
      // Line ends in both orders and NUL bytes are part of the exact output.
      {"a\r\nb\n\r", "a\r\nb\n\r"},
      {std::string("x\0y", 3), std::string("x\0y", 3)},
      // Other high bytes are not in the texts and pass as they are.
      {"\xFD\xFF", "\xFD\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(consoleUtf8(c.in), c.out);
}

}  // namespace
}  // namespace orvane
