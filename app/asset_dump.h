// --dump-assets DIR: what the start-up builds, written out for looking at.
//
// The start-up (Show::prepare) runs on a VirtualPlatform; then each asset is
// written under its fixed file name: raw little-endian bytes exactly as the
// program holds them, and pictures (texture pages) as PNG beside them.
// dumpAssets is the one list of what is written; a module adds its lines there.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/program.h"

namespace orvane {

struct Show;

class AssetWriter {
 public:
  explicit AssetWriter(std::string dir) : dir_(std::move(dir)) {}

  void writeBytes(const std::string& name, std::span<const uint8_t> bytes);
  // A 256x256 Pixel565 page (512 bytes per row) as PNG.
  void writePagePng(const std::string& name, const uint8_t* page);

  // The first file that could not be written, empty while all went well.
  const std::string& failure() const { return failure_; }

 private:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string failure_;
};

// Writes every asset of a prepared show.
void dumpAssets(const Show& show, AssetWriter& out);

// 0 when everything was written; the exit code of a failed start-up; or 1.
int runAssetDump(const std::string& dir, Build build, const MusicFactory& makeMusic,
                 const SoundEnvironment& environment = {});

}  // namespace orvane
