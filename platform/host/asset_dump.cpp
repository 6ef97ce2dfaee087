/*
 * Runs the show's preparation on a virtual platform, then writes asset files. Console output is
 * converted to UTF-8 and flushed on its way to the host's streams. A failed write does not stop
 * the dump: AssetWriter keeps the first failing path, and runAssetDump turns it into exit code 1.
 */
#include "platform/host/asset_dump.h"

#include <cstdio>

#include "platform/console_utf8.h"
#include "platform/host/png_image.h"
#include "platform/rom_image.h"
#include "platform/virtual/virtual_platform.h"
#include "show/console_texts.h"
#include "show/show.h"

namespace orvane {

void AssetWriter::writeBytes(const std::string& name, std::span<const uint8_t> bytes) {
  const std::string file = path(name);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failing close counts too, since buffered
    // bytes may be written out only then.
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok && failure_.empty()) failure_ = file;
}

void AssetWriter::writePagePng(const std::string& name, const uint8_t* page) {
  const std::string file = path(name);
  if (!writePng565(file, page, 256, 256, 512) && failure_.empty()) failure_ = file;
}

void dumpAssets(const Show&, AssetWriter& out) {
  // The character set as the font builder reads it from the ROM segment.
  const RomSegment rom = makeRomSegment();
  // 64110 + 1024 = 65134, so the slice ends inside the 64 KB segment.
  out.writeBytes("font-8x8.bin", std::span<const uint8_t>(rom.data() + romFontOffset, romFontBytes));
}

int runAssetDump(const std::string& dir, Build build, const MusicFactory& makeMusic) {
  VirtualPlatform platform;
  const auto echo = [](std::FILE* stream) {
    return [stream](const std::string& s) {
      const std::string text = consoleUtf8(s);
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fflush(stream);
    };
  };
  // Set before the music and the show are built, so that what they print from then on is echoed.
  platform.echoConsole(echo(stdout), echo(stderr));
  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  try {
    show.prepare();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  AssetWriter out(dir);
  dumpAssets(show, out);
  if (!out.failure().empty()) {
    std::fprintf(stderr, "%s: cannot write %s\n", programName(build), out.failure().c_str());
    return 1;
  }
  // The console ends as after a show, so the terminal is left on a new line.
  for (const char* line : {endTextCredits, endTextContact, endTextHomePage, endTextParty})
    platform.print(line);
  return 0;
}

}  // namespace orvane
