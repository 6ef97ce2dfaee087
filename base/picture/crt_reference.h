// The crt look from its definition, one output pixel at a time: for each
// pixel the glass says where it samples the flat image, and each of the four
// flat pixels around that point is made from its two scanlines' beams and
// the halation there. Slow (nothing is shared between pixels) and written to
// be read; CrtFilter is held to give exactly these pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// As CrtFilter(width, height, curvature).render(frame565, out, stride).
void renderCrtReference(const uint8_t* frame565, uint32_t* out, size_t stride, int width, int height,
                        float curvature);

}  // namespace orvane
