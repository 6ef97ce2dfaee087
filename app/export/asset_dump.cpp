/*
 * Writes the data a prepared show holds in memory to a directory, one file per asset. runAssetDump
 * starts a virtual-clock run limited to the start-up and gives it a sink that ignores sound and
 * pictures; the sink's end makes an AssetWriter and passes it with the show to dumpAssets. The
 * dump functions check no results: the writer remembers the first failure or stop signal and turns
 * later writes into no-ops, and the sink reads the outcome from it afterwards.
 */
#include "app/export/asset_dump.h"

#include <cstdio>

#include "app/cli/sound_choice.h"
#include "app/cli/stop_signal.h"
#include "app/export/virtual_run.h"
#include "app/formats/output_file.h"
#include "app/formats/png_image.h"
#include "base/object_header.h"
#include "data/embedded.h"
#include "effects/image_layout.h"
#include "effects/tunnel.h"
#include "engine3d/obj_export.h"
#include "engine3d/object_table.h"
#include "platform/rom_image.h"
#include "show/show.h"

namespace orvane {

// Asked before each file, so a signal that comes during a write takes effect at the next one. Both
// reasons to stop are kept: once either is set, the signals are not asked again. Without signals_,
// only a failure stops the writer.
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

// 512 is the row length in bytes, 256 pixels of two bytes, so `page` must hold 131,072 bytes. The
// error text goes straight into failure_, where goOn finds it.
void AssetWriter::writePagePng(const std::string& name, const uint8_t* page) {
  if (!goOn()) return;
  if (writePng565(path(name), page, 256, 256, 512, &failure_)) ++files_;
}

namespace {

// A view, not a copy: the memory must outlive the write. `size` counts bytes, not elements.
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
  // The temporary string behind each c_str() lives until the call to page returns, and page builds
  // its file names before that.
  for (int k = 0; k < 6; ++k) page(("page-A" + std::to_string(k)).c_str(), buffers.pageA(k));
  for (int k = 0; k < 8; ++k) page(("page-B" + std::to_string(k)).c_str(), buffers.pageB(k));
  out.writeBytes("intensity-map.bin", bytesOf(buffers.intensityMap, texturePagePixels));
  out.writeBytes("bump-map.bin", bytesOf(buffers.bumpMap, 2 * texturePagePixels));
  out.writeBytes("tunnel-planes.bin", bytesOf(buffers.tunnelPlanes, 3 * Tunnel::planeBytes));
  out.writeBytes("tunnel-table.bin", bytesOf(buffers.tunnelTable, 3 * Tunnel::tableBytes));
}

// Indexed by slot, so the order must match the object table's.
constexpr std::array<const char*, objectSlotCount> objectNames{"starfish", "dolphin",  "hexRing",
                                                               "twinRing", "starRing", "lettering"};

void dumpObjects(const ObjectTable& objects, AssetWriter& out) {
  for (int slot = 0; slot < objectSlotCount; ++slot) {
    const uint8_t* file = embeddedObjectFile(slot);
    // The embedded pointer carries no length; the object's own header supplies it.
    const std::span<const uint8_t> bytes(file, readObjectHeader(file).fileBytes());
    const std::string base = "object-" + std::to_string(slot);
    out.writeBytes(base + ".bin", bytes);
    const std::string obj = objectFileToObj(bytes, objectNames[slot]);
    out.writeBytes(base + ".obj", bytesOf(obj.data(), obj.size()));
  }
  // Normals come from the live records, not the embedded files, so the start-up must have filled
  // these four slots.
  for (int slot : {starfishObject, dolphinObject, starRingObject, letteringObject}) {
    ObjectRecord* record = objects.objectSlots[slot];
    out.writeBytes("normals-" + std::to_string(slot) + ".bin",
                   bytesOf(record->normals(), sizeof(VertexNormal) * record->vertexCount));
  }
}

}  // namespace

// The order here matters to the report: after an early end, "the first 3 files" means the first
// three written below.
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

namespace {

// The run is the start-up only: no frame comes, and its end is where the
// assets are written, before the show's own end text.
class AssetDumpSink : public FrameSink {
 public:
  explicit AssetDumpSink(std::string dir) : dir_(std::move(dir)) {}

  void sound(const SoundBlock&) override {}
  void picture(const PresentedFrame&) override {}

  SinkReport end(const RunEnd& how) override {
    AssetWriter writer(dir_, &how.signals);
    dumpAssets(how.show, writer);
    return {writer.failure(), "the first " + std::to_string(writer.filesWritten()) + " files"};
  }

 private:
  std::string dir_;
};

}  // namespace

int runAssetDump(const std::string& dir, Build build, const MusicFactory& makeMusic,
                 const SoundEnvironment& environment) {
  VirtualRunSettings run;
  run.startUpOnly = true;
  run.environment = environment;
  run.output = dir;
  AssetDumpSink sink(dir);
  return runOnVirtualClock(run, build, makeMusic, sink);
}

// Only the choice's variables are passed on, not its output flag. With --sound none the run sees
// neither BLASTER nor ULTRASND, just the host's ORVANE_LOOPS if set.
int writeAssets(const Options& options, Build build, const MusicFactory& makeMusic) {
  return runAssetDump(options.dumpDir, build, makeMusic,
                      runSoundChoice(options.sound, hostSoundEnvironment(), build).environment);
}

}  // namespace orvane
