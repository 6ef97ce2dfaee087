#include "app/player/snapshot_grid_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/cli/program.h"
#include "app/player/snapshot_grid.h"

namespace orvane {

std::vector<std::filesystem::path> snapshotGridPlaces(Build build, const std::filesystem::path& programDir) {
  const std::string name = std::string(programName(build)) + "-grid.bin";
  std::vector<std::filesystem::path> places;
  const auto add = [&places](const std::filesystem::path& place) {
    for (const auto& known : places) {
      if (known == place) return;
    }
    places.push_back(place);
  };
  if (!programDir.empty()) {
    add(programDir / name);
    add((programDir / ORVANE_GRID_DIR_FROM_PROGRAM / name).lexically_normal());
  }
  add(std::filesystem::path(ORVANE_GRID_DIR) / name);
  return places;
}

std::filesystem::path programDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

SnapshotGridLoad loadSnapshotGrid(std::span<const std::filesystem::path> places, Build build,
                                  SnapshotStore& store, std::span<const uint8_t> firstState) {
  SnapshotGridLoad load;
  for (const auto& place : places) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(place, error)) continue;
    load.path = place;
    std::ifstream in(place, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      load.refused = "cannot be read";
      return load;
    }
    try {
      load.added = readSnapshotGrid(bytes, build, store, firstState);
    } catch (const std::invalid_argument& refusal) {
      load.refused = refusal.what();
    }
    return load;
  }
  return load;
}

}  // namespace orvane
