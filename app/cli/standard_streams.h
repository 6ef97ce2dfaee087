// Descriptors 0, 1 and 2 as the program's own streams, whatever it was started with.
//
// A parent may start the program with one of them closed (`orvane >&-`). The
// next file, socket or device opened would then take that number, and the
// console's lines would land in the middle of frames.tsv, a video file or the
// X server's connection. Each one that is closed is opened on /dev/null
// instead, before anything else opens a file.
#pragma once

namespace orvane {

// False when a closed one could not be opened (no /dev/null).
bool openClosedStandardStreams();

}  // namespace orvane
