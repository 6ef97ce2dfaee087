// The one contract between the show core and the machine.
//
// The core was written for a DOS extender, DOS, the BIOS, the VESA BIOS and a
// few hardware ports. Each of those services the show uses is one call here;
// the comment on each says when the core calls it and what it relies on.
// Three implementations exist: platform/sdl (a real window, keys, audio, wall
// clock), platform/web (the browser page: a canvas, its keys, an AudioWorklet)
// and platform/virtual (no window, a virtual clock, scripted keys; for tests,
// --capture, --video and --dump-assets). Nothing in the core knows which.
//
// Ending the program: exitProgram and messageAndExit never return. They throw
// ProgramExit, which the entry point catches to leave main() with its code, so
// a test can run a start-up or a whole show and look at the exit code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Where the BIOS ROM keeps what the show reads: the 64 KB segment at F0000h
// and, in it, the 8x8 character set of codes 0..127 at offset FA6Eh.
constexpr uint32_t romSegmentBase = 0xF0000;
constexpr uint32_t romFontOffset = 0xFA6E;
constexpr uint32_t romFontBytes = 1024;

// VESA mode 010Eh: 320x200 with 16-bit colour (red 5, green 6, blue 5), the
// show's one graphics mode. Its screen is the first 128,000 bytes of video
// memory, 640 bytes per row, top row first.
constexpr uint16_t vesaModeHiColor320x200 = 0x010E;
constexpr uint32_t presentedBytes = 128000;
// The window at A0000h through which video memory is written, and the
// granularity of its position: the screen needs two positions of it.
constexpr uint32_t videoWindowBytes = 65536;
// What a VESA call leaves in AX: 4Fh in AL says the function exists, 00h in
// AH that it succeeded; 01h in AH that it failed.
constexpr uint16_t vesaStatusSuccess = 0x004F;
constexpr uint16_t vesaStatusFailed = 0x014F;
// The set-1 scan code of ESC as port 60h holds it while the key is down.
constexpr uint8_t escScanCode = 0x01;

struct ProgramExit {
  int code;
};

// Interleaved signed 16-bit samples. The music binding fills the buffer it is
// handed on the platform's audio thread; it must never block.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void renderAudio(int16_t* interleaved, size_t frames) = 0;
};

struct AudioFormat {
  int sampleRate;
  int channels;  // 1 or 2
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- DOS extender ---
  // First thing at start-up: the extender's keyboard handler takes over for
  // the run, so port 60h holds the last key from then on.
  virtual void takeOverKeyboard() = 0;
  // Next at start-up, before the font is built from it: a data selector for
  // the 64 KB segment at physical `base` (the BIOS ROM).
  virtual uint16_t createRomDescriptor(uint32_t base, uint32_t limitPages) = 0;
  // endShow: the ROM selector is given back after the music stops.
  virtual void freeDescriptor(uint16_t selector) = 0;
  // The 64 KB ROM segment that a selector from createRomDescriptor names;
  // the 8x8 font of codes 0..127 lies at offset FA6Eh.
  virtual const uint8_t* romSegment(uint16_t selector) = 0;
  // checkWindows: 0 without Windows, 3 or 4 under Windows.
  virtual uint8_t systemType() = 0;
  // A block for the whole run, or nullptr when memory is short.
  virtual uint8_t* allocate(uint32_t size) = 0;
  // Restores the start-up video mode, prints a "$"-terminated text to the
  // error console, ends the program with exit code 1.
  [[noreturn]] void messageAndExit(const char* text) {
    restoreStartupMode();
    printError(text);
    throw ProgramExit{1};
  }

  // --- DOS ---
  // Prints the bytes up to the "$" terminator (NUL bytes included).
  virtual void print(const char* text) = 0;
  // The extender's exit restores the start-up video mode.
  [[noreturn]] void exitProgram(int code) {
    restoreStartupMode();
    throw ProgramExit{code};
  }

  // --- video BIOS and VESA BIOS ---
  // 4F02h: returns AX; the set succeeded only if AX is 004Fh.
  virtual uint16_t setVesaMode(uint16_t mode) = 0;
  // 4F05h: window `window` (0 = A) shows video memory from position x 64 KB.
  virtual void setWindowPosition(uint16_t window, uint16_t position) = 0;
  // The 64 KB video window at A0000h.
  virtual uint8_t* videoWindow() = 0;
  // AX = 0003h: 80x25 text.
  virtual void setTextMode() = 0;

  // --- ports and BIOS data ---
  // Returns at the start of the next vertical retrace (port 3DAh bit 3).
  virtual void waitForRetrace() = 0;
  // Port 60h: the last scan code (set 1; releases have bit 7 set).
  virtual uint8_t readKeyboardPort() = 0;
  // 0040:006Ch: the BIOS tick count, about 18.2 per second.
  virtual uint32_t readTickCount() = 0;

  // --- host services the DOS programs found elsewhere ---
  // The program's environment ("BLASTER", "ULTRASND"); nullptr when unset.
  virtual const char* environment(const char* name) = 0;
  // The GUS player reprograms the PC timer so that the BIOS tick count runs
  // at twice its rate while it plays.
  virtual void setTimerDoubled(bool doubled) = 0;
  // Opens the sound output and starts pulling from `source`; false when the
  // host has no usable output.
  virtual bool startAudio(const AudioFormat& format, AudioSource& source) = 0;
  // Stops pulling; after it returns the source is no longer called.
  virtual void stopAudio() = 0;

 protected:
  // What the extender does on every way out: back to the start-up text mode.
  virtual void restoreStartupMode() = 0;
  // The error console of message-and-exit ("$"-terminated text).
  virtual void printError(const char* text) = 0;
};

}  // namespace orvane
