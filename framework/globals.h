// The demo descriptor and the demo system's global state. Plain globals with
// static storage, zero when the program starts; each subsystem's own globals
// (display state, pacing, music) are declared in that subsystem's header.
#pragma once

#include <cstdint>

#include "platform/instance.h"

class FileLibrary;

// What a demo tells the demo system it needs. Passed by value.
struct DemoDescriptor {
    uint8_t frameFormat; // FrameFormat 0..3
    uint8_t displayMode; // DisplayMode 2..16: pre-selected, then chosen
    int32_t interlaced;  // 1 = interlaced variant of a 640-wide mode
    char musicFile[80];  // NUL-terminated, relative to the current directory
    char dataFile[80];   // NUL-terminated, relative to the current directory
    uint8_t loopMusic;   // handed to the sound library when the music starts
};

inline constexpr int DemoTitleSize = 256;

extern char DemoTitle[DemoTitleSize];
extern DemoDescriptor Settings;
extern InstanceHandle Instance;
extern int32_t FrameWidth;
extern int32_t FrameHeight;
extern int32_t FrameBits;
extern int32_t GoPressed;
extern int32_t EscapePressed;
extern FileLibrary* Library; // the data file, open from start-up to shut-down
