/*
 * Keeps packed snapshots in a map ordered by frame, with running totals of their sizes. A raw
 * state is packed first and then goes through the other add(), which alone takes the lock, so
 * lookups don't wait for compression. Lookups hand out shared pointers: a snapshot replaced or
 * removed meanwhile stays alive for whoever holds it.
 */
#include "app/player/snapshot_store.h"

#include <libdeflate.h>

#include <stdexcept>

namespace orvane {

void SnapshotStore::add(uint64_t frame, const ClockState& clock, std::span<const uint8_t> state) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->frame = frame;
  snapshot->clock = clock;
  snapshot->stateBytes = state.size();
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(packLevel_);
  if (!compressor) throw std::bad_alloc();
  // The bound is the worst case for this size, so the compression below cannot run out of room.
  auto bytes =
      std::make_shared<std::vector<uint8_t>>(libdeflate_deflate_compress_bound(compressor, state.size()));
  const size_t packed =
      libdeflate_deflate_compress(compressor, state.data(), state.size(), bytes->data(), bytes->size());
  libdeflate_free_compressor(compressor);
  bytes->resize(packed);
  bytes->shrink_to_fit();
  // The span is taken after shrink_to_fit(), which may move the buffer, and before `bytes` is
  // moved away.
  snapshot->packed = *bytes;
  snapshot->owner = std::move(bytes);
  add(std::move(snapshot));
}

void SnapshotStore::add(std::shared_ptr<const Snapshot> snapshot) {
  const std::lock_guard lock(mutex_);
  // A new frame gets a null slot here. An occupied one is taken out of the totals first, so a
  // replacement is not counted twice.
  auto& slot = byFrame_[snapshot->frame];
  if (slot) {
    packedBytes_ -= slot->packed.size();
    stateBytes_ -= slot->stateBytes;
  }
  packedBytes_ += snapshot->packed.size();
  stateBytes_ += snapshot->stateBytes;
  slot = std::move(snapshot);
}

std::shared_ptr<const Snapshot> SnapshotStore::atOrBefore(uint64_t frame) const {
  const std::lock_guard lock(mutex_);
  // Finds the first snapshot after `frame`, then steps back one. With snapshots at 0, 70 and 140,
  // frame 100 finds 140 and returns 70, and frame 140 returns 140 itself.
  auto it = byFrame_.upper_bound(frame);
  if (it == byFrame_.begin()) return nullptr;
  return std::prev(it)->second;
}

std::vector<uint8_t> SnapshotStore::unpack(const Snapshot& snapshot) {
  std::vector<uint8_t> state(snapshot.stateBytes);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (!decompressor) throw std::bad_alloc();
  // With no place given for the actual size, libdeflate reports success only if the output is
  // filled exactly, so a state shorter or longer than `stateBytes` fails too.
  const libdeflate_result result = libdeflate_deflate_decompress(
      decompressor, snapshot.packed.data(), snapshot.packed.size(), state.data(), state.size(), nullptr);
  // Freed before the result is looked at, so the throw leaks nothing.
  libdeflate_free_decompressor(decompressor);
  if (result != LIBDEFLATE_SUCCESS) throw std::runtime_error("a snapshot that does not unpack");
  return state;
}

size_t SnapshotStore::count() const {
  const std::lock_guard lock(mutex_);
  return byFrame_.size();
}

size_t SnapshotStore::packedBytes() const {
  const std::lock_guard lock(mutex_);
  return packedBytes_;
}

size_t SnapshotStore::stateBytes() const {
  const std::lock_guard lock(mutex_);
  return stateBytes_;
}

uint64_t SnapshotStore::lastFrame() const {
  const std::lock_guard lock(mutex_);
  // 0 is also the answer when the only snapshot is at frame 0; count() tells the two apart.
  return byFrame_.empty() ? 0 : byFrame_.rbegin()->first;
}

void SnapshotStore::remove(uint64_t frame) {
  const std::lock_guard lock(mutex_);
  const auto it = byFrame_.find(frame);
  if (it == byFrame_.end()) return;
  // The sizes are read before erase(), which invalidates the iterator.
  packedBytes_ -= it->second->packed.size();
  stateBytes_ -= it->second->stateBytes;
  byFrame_.erase(it);
}

bool SnapshotStore::has(uint64_t frame) const {
  const std::lock_guard lock(mutex_);
  return byFrame_.count(frame) != 0;
}

// The list is a copy made under the lock, so a caller may remove snapshots from the store while
// going through it.
std::vector<std::shared_ptr<const Snapshot>> SnapshotStore::all() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<const Snapshot>> snapshots;
  snapshots.reserve(byFrame_.size());
  for (const auto& [frame, snapshot] : byFrame_) snapshots.push_back(snapshot);
  return snapshots;
}

}  // namespace orvane
