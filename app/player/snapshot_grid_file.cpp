/*
 * Finds a build's grid file, reads it into shared memory and passes it to the store. Reading needs
 * no store, so it can run apart from the taking, which needs the show's identity too. An
 * unreadable or refused file comes back as text in the result, and a missing one as an empty path.
 */
#include "app/player/snapshot_grid_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/cli/program.h"
#include "app/player/snapshot_grid.h"

namespace orvane {

std::vector<std::filesystem::path> snapshotGridPlaces(Build build, const std::filesystem::path& programDir) {
  const std::string name = std::string(programName(build)) + "-grid.bin";
  std::vector<std::filesystem::path> places;
  // Paths are compared by spelling, not by the file they lead to. Normalising the joined path
  // below lets a route through ".." match a place spelled plainly.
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
  // An empty path makes snapshotGridPlaces() leave out the places beside the program and list just
  // the configured one.
  return error ? std::filesystem::path() : program.parent_path();
}

SnapshotGridFile readSnapshotGridFile(std::span<const std::filesystem::path> places) {
  SnapshotGridFile file;
  for (const auto& place : places) {
    std::error_code error;
    // With the error code, a place that cannot be examined counts as absent instead of throwing.
    // The first regular file settles the search, even if reading it then fails.
    if (!std::filesystem::is_regular_file(place, error)) continue;
    file.path = place;
    // In one read, into memory the snapshots then share: the window's grid is
    // some 60 MB, and a seek waits for it.
    std::ifstream in(place, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the size, or -1 if opening failed.
    const std::streamoff size = in.tellg();
    const size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[length]);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(length));
    // A short read also sets the stream's fail state. An empty file passes with length 0 and is
    // refused later as too short.
    if (!in || size < 0) {
      file.error = "cannot be read";
    } else {
      file.bytes = std::move(bytes);
      file.size = length;
    }
    return file;
  }
  return file;
}

SnapshotGridLoad takeSnapshotGrid(const SnapshotGridFile& file, Build build, SnapshotStore& store,
                                  const GridIdentity& own) {
  SnapshotGridLoad load;
  load.path = file.path;
  load.refused = file.error;
  // Either no file was found, and `refused` stays empty, or reading failed and it holds the
  // reason.
  if (!file.bytes) return load;
  try {
    // The bytes go in twice, as the span to parse and as the owner, so the memory lasts as long as
    // any snapshot taken from it.
    load.added = readSnapshotGrid(std::span<const uint8_t>(file.bytes.get(), file.size), build, store, own,
                                  true, file.bytes);
  } catch (const std::invalid_argument& refusal) {
    load.refused = refusal.what();
  }
  return load;
}

SnapshotGridLoad loadSnapshotGrid(std::span<const std::filesystem::path> places, Build build,
                                  SnapshotStore& store, const GridIdentity& own) {
  return takeSnapshotGrid(readSnapshotGridFile(places), build, store, own);
}

}  // namespace orvane
