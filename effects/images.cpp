/*
 * Resolves an image id to pointers straight into the embedded bytes, without copying pixels or
 * palette.
 */
#include "effects/images.h"

#include "data/embedded.h"

namespace orvane {

IndexedImage embeddedImage(ImageId id) {
  const ImageSlot& slot = imageSlots[static_cast<size_t>(id)];
  const uint8_t* base = embedded::images_bin().data() + slot.offset;
  return {slot.size, base, base + slot.size * slot.size};
}

}  // namespace orvane
