// The show's side of the soundtrack: three operations, called at fixed places
// of the start-up and end sequences. Each build links one binding (the sound
// kit's or the GUS player's); between startMusic and stopMusic the music plays
// on the platform's audio callback and shares nothing with the show.
#pragma once

namespace orvane {

class MusicBinding {
 public:
  virtual ~MusicBinding() = default;
  // Start-up step 6, before the long preparation; prints the music lines.
  virtual void initMusic() = 0;
  // Start-up step 18, after the video mode and the show clock.
  virtual void startMusic() = 0;
  // First step of endShow.
  virtual void stopMusic() = 0;

  // Where in the song startMusic begins, in seconds of the song: the entry
  // point sets it for --start-at so that picture and music stay together.
  double startOffsetSeconds = 0.0;
};

}  // namespace orvane
