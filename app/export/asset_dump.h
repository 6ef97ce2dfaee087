// --dump-assets DIR: what the start-up builds, written out for looking at.
//
// The start-up (Show::prepare) runs on the virtual clock (runOnVirtualClock,
// no frame); then each asset is written under its fixed file name: raw
// little-endian bytes exactly as the program holds them, and pictures
// (texture pages) as PNG beside them; then the show ends through its own end.
// dumpAssets is the one list of what is written; a module adds its lines there.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/cli/options.h"
#include "app/cli/program.h"

namespace orvane {

struct Show;

class StopSignals;

// Each file is written whole under a temporary name and then renamed
// (OutputFile). After the first failure, or once a stop signal came, nothing
// more is written: what is in DIR under a final name is always complete.
class AssetWriter {
 public:
  explicit AssetWriter(std::string dir, const StopSignals* signals = nullptr)
      : dir_(std::move(dir)), signals_(signals) {}

  void writeBytes(const std::string& name, std::span<const uint8_t> bytes);
  // A 256x256 Pixel565 page (512 bytes per row) as PNG.
  void writePagePng(const std::string& name, const uint8_t* page);

  // The error line of the first file that could not be written (file and
  // reason), empty while all went well.
  const std::string& failure() const { return failure_; }
  // The signal that stopped the dump, 0 if none did.
  int stoppedBy() const { return stoppedBy_; }
  int filesWritten() const { return files_; }

 private:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Whether the next file is to be written at all.
  bool goOn();

  std::string dir_;
  const StopSignals* signals_;
  std::string failure_;
  int stoppedBy_ = 0;
  int files_ = 0;
};

// Writes every asset of a prepared show.
void dumpAssets(const Show& show, AssetWriter& out);

// 0 when everything was written; the exit code of a failed start-up; 1 when
// a file could not be written; 128 + the signal that stopped it.
int runAssetDump(const std::string& dir, Build build, const MusicFactory& makeMusic,
                 const SoundEnvironment& environment = {});

// The --dump-assets mode, with the host's sound card.
int writeAssets(const Options& options, Build build, const MusicFactory& makeMusic);

}  // namespace orvane
