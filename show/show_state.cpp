/*
 * Saves a running show as a flat byte vector and restores it from one. visitState hands the fields
 * in a fixed order to a StateWriter or a StateReader. Pointers travel as a region number and a
 * byte offset into the table regionsOf builds, so they also fit a show whose buffers lie
 * elsewhere. Regions whose contents are not in the bytes are listed by startupBlocks, and the
 * restoring show must already hold the same contents there.
 */
#include "show/show_state.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "show/show.h"

namespace orvane {

namespace {

constexpr uint32_t stateMagic = 0x5453564F;  // "OVST"

// The regions a pointer of the state may point into: the ten buffer blocks,
// then the six object records.
constexpr size_t regionCount = bufferBlocks.size() + objectSlotCount;
// Marks a null pointer, so real region numbers have to stay below it.
constexpr uint8_t nullRegion = 0xFF;

struct Region {
  const uint8_t* base;
  uint32_t size;
};

// The order is part of the format: each base is paired with the bufferBlocks entry of the same
// index, visitState stores blocks 0 to 2 by number, and startupBlocks begins at 3. Throws while
// ringBase is null, so saving, restoring and startupBlocks all need a ring that is set up.
std::array<Region, regionCount> regionsOf(const Show& show) {
  if (!show.ring.ringBase) throw std::logic_error("show state: the show is not in its frame loop");
  const Buffers& b = show.buffers;
  const void* bases[bufferBlocks.size()] = {
      show.ring.ringBase, b.tunnelMap,     b.depthBuffer,   b.tunnelPlanes, b.tunnelTable,
      b.fontGlyphs,       b.texturePagesA, b.texturePagesB, b.intensityMap, b.bumpMap};
  std::array<Region, regionCount> regions{};
  for (size_t i = 0; i < bufferBlocks.size(); ++i) {
    regions[i] = {static_cast<const uint8_t*>(bases[i]), bufferBlocks[i].size};
  }
  for (int i = 0; i < objectSlotCount; ++i) {
    regions[bufferBlocks.size() + static_cast<size_t>(i)] = {
        reinterpret_cast<const uint8_t*>(show.engine.objects.objectSlots[static_cast<size_t>(i)]),
        objectRecordBytes};
  }
  return regions;
}

class StateWriter {
 public:
  explicit StateWriter(const Show& show) : regions_(regionsOf(show)) {}

  template <class T>
  void value(const T& v) {
    // Raw memory is copied, so the bytes fit only a build with the same type layouts. Pointers are
    // refused here because a bare address means nothing in another run.
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
    append(&v, sizeof v);
  }
  template <class T>
  void pointer(T* const& p) {
    // Compared as integers, since the language leaves the order of pointers into different blocks
    // unspecified. The first region that holds the address wins: a pointer 64 bytes into bumpMap
    // becomes region 9, offset 64.
    const auto address = reinterpret_cast<uintptr_t>(p);
    uint8_t region = nullRegion;
    uint32_t offset = 0;
    if (p) {
      for (size_t i = 0; i < regions_.size(); ++i) {
        const auto base = reinterpret_cast<uintptr_t>(regions_[i].base);
        if (regions_[i].base && address >= base && address - base <= regions_[i].size) {
          region = static_cast<uint8_t>(i);
          offset = static_cast<uint32_t>(address - base);
          break;
        }
      }
      if (region == nullRegion)
        throw std::logic_error("show state: a pointer outside the buffers and objects");
    }
    value(region);
    value(offset);
  }
  void block(size_t region) { append(regions_[region].base, regions_[region].size); }

  std::vector<uint8_t> bytes;

 private:
  void append(const void* data, size_t size) {
    const auto* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
  }
  std::array<Region, regionCount> regions_;
};

class StateReader {
 public:
  StateReader(Show& show, std::span<const uint8_t> bytes) : regions_(regionsOf(show)), bytes_(bytes) {}

  template <class T>
  void value(T& v) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
    take(&v, sizeof v);
  }
  template <class T>
  void pointer(T*& p) {
    uint8_t region = 0;
    uint32_t offset = 0;
    value(region);
    value(offset);
    if (region == nullRegion) {
      p = nullptr;
      return;
    }
    // The number comes from the input, so it is checked before it indexes the table; an offset
    // equal to the size passes, as in the writer.
    if (region >= regions_.size() || !regions_[region].base || offset > regions_[region].size) {
      throw std::invalid_argument("show state: a pointer to no region");
    }
    p = reinterpret_cast<T*>(const_cast<uint8_t*>(regions_[region].base) + offset);
  }
  void block(size_t region) { take(const_cast<uint8_t*>(regions_[region].base), regions_[region].size); }

  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  void take(void* data, size_t size) {
    // at_ never exceeds the size, so this subtraction cannot wrap, whereas at_ + size might.
    if (bytes_.size() - at_ < size) throw std::invalid_argument("show state: too short");
    std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
  }
  std::array<Region, regionCount> regions_;
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Every variable of the state, once, in the order of the bytes: the writer
// and the reader both walk this list, so they cannot disagree.
template <class S, class Io>
void visitState(S& show, Io& io) {
  // When writing, the constant goes out and the test passes; when reading, the stored number
  // replaces it, so foreign bytes are rejected before a field changes. No field carries a tag: the
  // order and types below are the format.
  uint32_t magic = stateMagic;
  io.value(magic);
  if (magic != stateMagic) throw std::invalid_argument("show state: not a show state");

  auto& clock = show.clock;
  io.value(clock.showTime);
  io.value(clock.showStartTick);
  io.value(clock.frameTick);
  io.value(clock.entryStampA);
  io.value(clock.entryStampB);
  io.value(clock.entryClockA);
  io.value(clock.entryClockB);
  io.value(clock.windowsActive);

  // The frame ring, tunnelMap and the depth buffer: the first three blocks.
  io.pointer(show.buffers.backBuffer);
  io.block(0);
  io.block(1);
  io.block(2);
  io.value(show.ring.ringSlot);
  io.value(show.ring.frameStamps);

  io.value(show.effects.ghostDelay);
  io.value(show.effects.flashLevel);

  auto& tunnel = show.tunnel;
  io.value(tunnel.centredTunnelPage);
  io.value(tunnel.tunnelPage);
  io.value(tunnel.tunnelShadeLimit);
  io.value(tunnel.tunnelMergeMode);
  io.value(tunnel.tunnelRowShift);
  io.value(tunnel.tunnelColumnShift);
  io.value(tunnel.windowCentreX);
  io.value(tunnel.windowCentreY);

  auto& engine = show.engine;
  io.value(engine.modes);
  io.value(engine.objects.currentVertexCount);
  io.value(engine.objects.currentFaceCount);
  io.pointer(engine.objects.currentVertices);
  io.pointer(engine.objects.currentFaces);
  io.pointer(engine.objects.currentNormals);

  auto& t = engine.transform;
  io.value(t.rotXSin), io.value(t.rotXCos);
  io.value(t.rotYSin), io.value(t.rotYCos);
  io.value(t.rotZSin), io.value(t.rotZCos);
  // Saved because it outlives the frame: orbitObjectPass transforms first and only then sets it to
  // 1.0, so a frame can be drawn at the scale an earlier one left.
  io.value(t.objectScale);
  io.value(t.wobbleEnabled);
  io.value(t.cameraX), io.value(t.cameraY), io.value(t.cameraZ);
  io.value(t.targetX), io.value(t.targetY), io.value(t.targetZ);
  io.value(t.depthOffset);
  io.value(t.screenCentreX), io.value(t.screenCentreY);
  io.value(t.normalsPass);
  io.value(t.rotationMatrix);
  io.value(t.viewVertices);
  io.value(t.viewNormals);
  io.value(t.screenVertices);

  auto& r = engine.rasteriser;
  io.pointer(r.spanTexture);
  io.pointer(r.addTexture);
  io.pointer(r.bumpXTable);
  io.pointer(r.bumpYTable);
  io.pointer(r.lightTable);
  io.value(engine.faces.planarCoords);
  io.value(engine.faces.envCoords);

  io.value(show.sprites.spriteSizeBias);

  auto& rz = show.rotozoom;
  io.pointer(rz.rotozoomTarget);
  io.pointer(rz.rotozoomPage);
  io.value(rz.rotozoomAngle);
  io.value(rz.rotozoomZoom);
  io.value(rz.rotozoomColumnShift);
  io.value(rz.rotozoomAdditive);

  auto& text = show.text;
  io.value(text.textX);
  io.value(text.textY);
  io.value(text.textPitch);
  io.pointer(text.textTarget);
  io.value(text.textRows);
}

}  // namespace

std::vector<uint8_t> writeShowState(const Show& show) {
  StateWriter writer(show);
  visitState(show, writer);
  // bytes is a member, which a plain return would copy, blocks and all.
  return std::move(writer.bytes);
}

void restoreShowState(Show& show, std::span<const uint8_t> bytes) {
  StateReader reader(show, bytes);
  // Fields are overwritten as they are read, so after a throw the show can hold a mix of old and
  // restored values.
  visitState(show, reader);
  if (!reader.atEnd()) throw std::invalid_argument("show state: too long");
}

// Gives views of the show's own memory, not copies, so they last only as long as its buffers and
// objects.
std::vector<std::span<const uint8_t>> startupBlocks(const Show& show) {
  const std::array<Region, regionCount> regions = regionsOf(show);
  std::vector<std::span<const uint8_t>> blocks;
  // The first three blocks are the state's own.
  for (size_t i = 3; i < regions.size(); ++i) {
    // Regions with a null base are skipped, so a position in the result need not match a region
    // number.
    if (regions[i].base) blocks.emplace_back(regions[i].base, regions[i].size);
  }
  return blocks;
}

}  // namespace orvane
