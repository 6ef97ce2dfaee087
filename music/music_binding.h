// The show's side of the soundtrack: three operations, called at fixed places
// of the start-up and end sequences. Each build links one binding (the sound
// kit's or the GUS player's); between startMusic and stopMusic the music plays
// on the platform's audio callback and shares nothing with the show.
#pragma once

namespace orvane {

class MusicBinding {
 public:
  virtual ~MusicBinding() = default;
  // At start-up once the buffers are allocated, before the "Wait." line and
  // the long preparation; prints the music lines.
  virtual void initMusic() = 0;
  // Once the screen is in the show's mode and the show clock has started,
  // just before the first frame, so picture and song begin together.
  virtual void startMusic() = 0;
  // The first thing endShow does, before the screen goes back to text.
  virtual void stopMusic() = 0;

  // Where in the song startMusic begins, in seconds of the song: the entry
  // point sets it for --start-at so that picture and music stay together.
  double startOffsetSeconds = 0.0;
};

}  // namespace orvane
