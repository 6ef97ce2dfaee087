// The show's state between two frames, as bytes: what a seek restores
// instead of playing the show again from its start.
//
// Written at the top of a turn of the frame loop (before the clocks are read)
// and restored into a Show at the same point of its own loop, it holds
// everything a later frame reads that an earlier one left: the clocks and
// entry clocks, every module's input and working variables, the eight frames
// of the ring (the ghost trail reads seven of them), tunnelMap (a scene may
// draw the map an earlier frame merged) and the depth buffer. The start-up's
// tables, textures, font and objects are left out: they never change once
// the show runs, and the Show restored into has built its own. Pointers into
// the buffer set or an object are written as block and offset, so the state
// of one Show can be restored into another.
//
// The platform's side of the instant (retraces, tick bookkeeping) travels
// beside it as a ClockState; the music restarts at the moment's second.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct Show;

// Both require a show in its frame loop (startFrames done): the ring's base
// is where the frames are. Restoring throws std::invalid_argument for bytes
// that this layout did not write.
std::vector<uint8_t> writeShowState(const Show& show);
void restoreShowState(Show& show, std::span<const uint8_t> bytes);

// What the state leaves out: the blocks and objects the start-up built, the
// same in every run of one program and telling it from another build of it.
std::vector<std::span<const uint8_t>> startupBlocks(const Show& show);

}  // namespace orvane
