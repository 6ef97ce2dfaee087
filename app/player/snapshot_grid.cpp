/*
 * Turns a store's packed snapshots into one run of bytes and back again. Writing leaves the CRC's
 * field zero, appends the records and then fills the field in. Reading runs through a cursor that
 * checks bounds, compares the header with the reader's own show, and gathers the records in a
 * local list. The store is added to only after the last check, so a refused grid leaves it as it
 * was. Writer and reader must keep the same order of fields.
 */
#include "app/player/snapshot_grid.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/little_endian.h"
#include "show/show_state.h"

namespace orvane {

namespace {

constexpr uint32_t gridMagic = 0x4753564F;  // "OVSG"
constexpr uint32_t gridVersion = 2;
// 28 bytes; the CRC is the seventh field, so it sits at offset 24 and the records start at 28.
constexpr size_t headerBytes = 7 * 4;
constexpr size_t recordHeaderBytes = 4 * 8 + 3 * 4;  // frame, clock, sizes

// Low half first, the order in which le64() reads the halves back.
void appendLe64(std::vector<uint8_t>& out, uint64_t v) {
  appendLe32(out, static_cast<uint32_t>(v));
  appendLe32(out, static_cast<uint32_t>(v >> 32));
}

// A cursor over the grid's bytes. Each read calls need() before it moves `at_`, so `at_` never
// passes the end, and a truncated grid throws instead of being read beyond it. The bytes are
// borrowed and must outlive the reader.
class GridReader {
 public:
  explicit GridReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t le32() {
    need(4);
    const uint32_t v = readLe32(bytes_.data() + at_);
    at_ += 4;
    return v;
  }
  uint64_t le64() {
    // The low half is read in a statement of its own: the operands of | have no fixed order, so
    // two le32() calls in one expression could swap the halves. The high half is widened before
    // the shift, as a 32-bit value cannot be shifted by 32.
    const uint64_t low = le32();
    return low | static_cast<uint64_t>(le32()) << 32;
  }
  std::span<const uint8_t> take(size_t size) {
    need(size);
    const std::span<const uint8_t> part = bytes_.subspan(at_, size);
    at_ += size;
    return part;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  void need(size_t size) const {
    // Compares with what is left: `at_ + size` could wrap round for a huge size, while this
    // difference cannot.
    if (bytes_.size() - at_ < size) throw std::invalid_argument("snapshot grid: too short");
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Codes fixed for the file, whatever values the enum gives its members.
uint32_t buildCode(Build build) { return build == Build::gus ? 1 : 0; }

// Passing an earlier result as `crc` carries the sum on, as if both runs of bytes were one.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace

uint32_t startupDigest(const Show& show) {
  uint32_t crc = 0;
  // Chained over the blocks, so the result depends on their bytes and their order.
  for (const std::span<const uint8_t> block : startupBlocks(show)) crc = crc32(block, crc);
  return crc;
}

std::vector<uint8_t> writeSnapshotGrid(const SnapshotStore& store, Build build, uint32_t startupDigest) {
  // The store lists these by rising frame, which the reader insists on.
  const std::vector<std::shared_ptr<const Snapshot>> snapshots = store.all();
  std::vector<uint8_t> out;
  appendLe32(out, gridMagic);
  appendLe32(out, gridVersion);
  appendLe32(out, buildCode(build));
  appendLe32(out, store.fps());
  appendLe32(out, static_cast<uint32_t>(snapshots.size()));
  appendLe32(out, startupDigest);
  appendLe32(out, 0);  // the CRC of the records, once they are written
  for (const auto& s : snapshots) {
    appendLe64(out, s->frame);
    appendLe64(out, s->clock.retraces);
    appendLe64(out, s->clock.ticks.segmentStart);
    appendLe64(out, s->clock.ticks.segmentTicks);
    appendLe32(out, s->clock.ticks.rateFactor);
    appendLe32(out, static_cast<uint32_t>(s->stateBytes));
    appendLe32(out, static_cast<uint32_t>(s->packed.size()));
    out.insert(out.end(), s->packed.begin(), s->packed.end());
  }
  // Filled in last, since the sum covers everything from byte 28 on. The header itself lies
  // outside it.
  writeLe32(out.data() + headerBytes - 4, crc32(std::span(out).subspan(headerBytes)));
  return out;
}

size_t readSnapshotGrid(std::span<const uint8_t> bytes, Build build, SnapshotStore& store,
                        const GridIdentity& own, bool checkBytes, std::shared_ptr<const void> owner) {
  static_assert(recordHeaderBytes == 44);
  GridReader in(bytes);
  if (in.le32() != gridMagic) throw std::invalid_argument("snapshot grid: not a snapshot grid");
  if (in.le32() != gridVersion) throw std::invalid_argument("snapshot grid: another layout");
  if (in.le32() != buildCode(build)) throw std::invalid_argument("snapshot grid: of the other build");
  if (in.le32() != store.fps()) throw std::invalid_argument("snapshot grid: of another frame rate");
  const uint32_t count = in.le32();
  if (in.le32() != own.startupDigest) throw std::invalid_argument("snapshot grid: made by another program");
  const uint32_t recordsCrc = in.le32();
  // Cutting off the header here is valid because the seven reads above have already thrown if
  // there were fewer than 28 bytes.
  if (checkBytes && crc32(bytes.subspan(headerBytes)) != recordsCrc) {
    throw std::invalid_argument("snapshot grid: damaged");
  }
  // Bounds the count before any record is built. With 116 bytes, (116 - 28) / 44 gives room for 2
  // records at most, so a count of 3 is refused here.
  if (count > (bytes.size() - headerBytes) / recordHeaderBytes) {
    throw std::invalid_argument("snapshot grid: too short");
  }
  const std::span<const uint8_t> firstState = own.firstState;
  std::vector<std::shared_ptr<const Snapshot>> snapshots;
  uint64_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    auto s = std::make_shared<Snapshot>();
    s->frame = in.le64();
    s->clock.retraces = in.le64();
    s->clock.ticks.segmentStart = in.le64();
    s->clock.ticks.segmentTicks = in.le64();
    s->clock.ticks.rateFactor = in.le32();
    s->stateBytes = in.le32();
    const uint32_t packed = in.le32();
    const std::span<const uint8_t> data = in.take(packed);
    // With an owner, the span points straight into the grid's memory, so `owner` must be what
    // keeps `bytes` alive.
    if (owner) {
      s->packed = data;
      s->owner = owner;
    } else {
      auto copy = std::make_shared<std::vector<uint8_t>>(data.begin(), data.end());
      // The span stays valid after the move below: that moves the pointer, not the vector it
      // points to.
      s->packed = *copy;
      s->owner = std::move(copy);
    }
    // Frames must rise strictly, so a duplicate is refused as well, and frame 0 can only come
    // first. The first record has no predecessor and may start at any frame.
    if (s->clock.retraces != s->frame || (i > 0 && s->frame <= previous)) {
      throw std::invalid_argument("snapshot grid: frames out of order");
    }
    // Checked before unpack(), which allocates as many bytes as the record claims.
    if (s->stateBytes != firstState.size())
      throw std::invalid_argument("snapshot grid: a state of another size");
    // Only frame 0 has a state of the reader's to compare with; later records are taken still
    // packed.
    if (s->frame != 0) {
      previous = s->frame;
      snapshots.push_back(std::move(s));
      continue;
    }
    std::vector<uint8_t> state;
    // Callers are promised std::invalid_argument for a refused grid, so unpack()'s own error is
    // translated.
    try {
      state = SnapshotStore::unpack(*s);
    } catch (const std::runtime_error&) {
      throw std::invalid_argument("snapshot grid: a snapshot that does not unpack");
    }
    if (!std::equal(state.begin(), state.end(), firstState.begin(), firstState.end())) {
      throw std::invalid_argument("snapshot grid: made by another program");
    }
    previous = s->frame;
    snapshots.push_back(std::move(s));
  }
  if (!in.atEnd()) throw std::invalid_argument("snapshot grid: too long");
  size_t added = 0;
  for (auto& s : snapshots) {
    // add() would replace a snapshot at the same frame; this test is what keeps the store's own.
    if (store.has(s->frame)) continue;
    store.add(std::move(s));
    ++added;
  }
  return added;
}

}  // namespace orvane
