// Names that the song's XM image carries and that a rebuilt image must carry
// again: the containers keep the title but not the tracker name.
#pragma once

namespace orvane {

// A name of our own: FT2's name would switch on libopenmpt's FT2 heuristics.
inline constexpr char xmTrackerName[] = "Orvane make-song";
inline constexpr char songTitle[] = "Slow Orbit Over Haze";

}  // namespace orvane
