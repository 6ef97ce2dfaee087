#include "app/export/asset_dump.h"

#include <cstdio>

#include "app/export/console_echo.h"
#include "app/export/stop_signal.h"
#include "app/formats/output_file.h"
#include "app/formats/png_image.h"
#include "base/object_header.h"
#include "data/embedded.h"
#include "effects/image_layout.h"
#include "effects/tunnel.h"
#include "engine3d/obj_export.h"
#include "engine3d/object_table.h"
#include "platform/rom_image.h"
#include "platform/virtual/virtual_platform.h"
#include "show/console_texts.h"
#include "show/show.h"

namespace orvane {

bool AssetWriter::goOn() {
  if (!failure_.empty() || stoppedBy_) return false;
  if (signals_) stoppedBy_ = signals_->received();
  return stoppedBy_ == 0;
}

void AssetWriter::writeBytes(const std::string& name, std::span<const uint8_t> bytes) {
  if (!goOn()) return;
  failure_ = writeWholeFile(path(name), bytes);
  if (failure_.empty()) ++files_;
}

void AssetWriter::writePagePng(const std::string& name, const uint8_t* page) {
  if (!goOn()) return;
  if (writePng565(path(name), page, 256, 256, 512, &failure_)) ++files_;
}

namespace {

std::span<const uint8_t> bytesOf(const void* start, size_t size) {
  return {static_cast<const uint8_t*>(start), size};
}

void dumpImages(AssetWriter& out) {
  const auto images = embedded::images_bin();
  for (const ImageSlot& slot : imageSlots)
    out.writeBytes(std::string("image-") + slot.name + ".bin", images.subspan(slot.offset, slot.bytes()));
}

void dumpPages(const Buffers& buffers, AssetWriter& out) {
  constexpr size_t pageBytes = texturePagePixels * 2;
  const auto page = [&](const char* name, const Pixel565* pixels) {
    out.writeBytes(std::string(name) + ".bin", bytesOf(pixels, pageBytes));
    out.writePagePng(std::string(name) + ".png", reinterpret_cast<const uint8_t*>(pixels));
  };
  for (int k = 0; k < 6; ++k) page(("page-A" + std::to_string(k)).c_str(), buffers.pageA(k));
  for (int k = 0; k < 8; ++k) page(("page-B" + std::to_string(k)).c_str(), buffers.pageB(k));
  out.writeBytes("intensity-map.bin", bytesOf(buffers.intensityMap, texturePagePixels));
  out.writeBytes("bump-map.bin", bytesOf(buffers.bumpMap, 2 * texturePagePixels));
  out.writeBytes("tunnel-planes.bin", bytesOf(buffers.tunnelPlanes, 3 * Tunnel::planeBytes));
  out.writeBytes("tunnel-table.bin", bytesOf(buffers.tunnelTable, 3 * Tunnel::tableBytes));
}

constexpr std::array<const char*, objectSlotCount> objectNames{"starfish", "dolphin",  "hexRing",
                                                               "twinRing", "starRing", "lettering"};

void dumpObjects(const ObjectTable& objects, AssetWriter& out) {
  for (int slot = 0; slot < objectSlotCount; ++slot) {
    const uint8_t* file = embeddedObjectFile(slot);
    const std::span<const uint8_t> bytes(file, readObjectHeader(file).fileBytes());
    const std::string base = "object-" + std::to_string(slot);
    out.writeBytes(base + ".bin", bytes);
    const std::string obj = objectFileToObj(bytes, objectNames[slot]);
    out.writeBytes(base + ".obj", bytesOf(obj.data(), obj.size()));
  }
  for (int slot : {starfishObject, dolphinObject, starRingObject, letteringObject}) {
    ObjectRecord* record = objects.objectSlots[slot];
    out.writeBytes("normals-" + std::to_string(slot) + ".bin",
                   bytesOf(record->normals(), sizeof(VertexNormal) * record->vertexCount));
  }
}

}  // namespace

void dumpAssets(const Show& show, AssetWriter& out) {
  // The character set as the font builder reads it from the ROM segment.
  const RomSegment rom = makeRomSegment();
  out.writeBytes("font-8x8.bin", std::span<const uint8_t>(rom.data() + romFontOffset, romFontBytes));
  out.writeBytes("font-glyphs.bin", bytesOf(show.buffers.fontGlyphs, 128 * 1024));
  dumpImages(out);
  dumpPages(show.buffers, out);
  dumpObjects(show.engine.objects, out);
  out.writeBytes("song.xm", embedded::song_xm());
  out.writeBytes("song.uslm", embedded::song_uslm());
  out.writeBytes("song.mxm", embedded::song_mxm());
}

int runAssetDump(const std::string& dir, Build build, const MusicFactory& makeMusic,
                 const SoundEnvironment& environment) {
  VirtualPlatform platform;
  for (const auto& [name, value] : environment) platform.setEnvironment(name, value);
  const StopSignals signals;
  ConsoleEcho out(stdout);
  ConsoleEcho err(stderr);
  platform.echoConsole([&out](const std::string& s) { out.write(s); },
                       [&err](const std::string& s) { err.write(s); });
  auto music = makeMusic(platform);
  Show show(platform, *music, build);
  try {
    show.prepare();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  AssetWriter writer(dir, &signals);
  dumpAssets(show, writer);
  if (!writer.failure().empty()) {
    std::fprintf(stderr, "%s: %s; %s keeps the first %d files\n", programName(build),
                 writer.failure().c_str(), dir.c_str(), writer.filesWritten());
    return 1;
  }
  if (const int signal = writer.stoppedBy() ? writer.stoppedBy() : signals.received()) {
    std::fprintf(stderr, "%s: stopped by %s; %s holds the first %d files\n", programName(build),
                 signalName(signal).c_str(), dir.c_str(), writer.filesWritten());
    return exitCodeFor(signal);
  }
  // The console ends as after a show, so the terminal is left on a new line.
  for (const char* line : {endTextCredits, endTextContact, endTextHomePage, endTextParty})
    platform.print(line);
  return 0;
}

int writeAssets(const Options& options, Build build, const MusicFactory& makeMusic) {
  return runAssetDump(options.dumpDir, build, makeMusic, hostSoundEnvironment());
}

}  // namespace orvane
