// The sound library's setup dialog and the choices it keeps for the run. The
// sound library reads CurrentSoundSetup() at Init; nothing is saved to disk.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/windowing.h"

namespace platform::sound {

enum class OutputChoice : uint8_t {
    DefaultDevice, // SDL's default playback device
    NamedDevice,   // the playback device named in deviceName
    NoSound,       // the no-sound output: the music advances, nothing is heard
};

// Resampling of the module's samples; the libopenmpt filter length in brackets.
enum class Interpolation : uint8_t {
    None,     // nearest (1)
    Linear,   // (2)
    Cubic,    // (4)
    EightTap, // windowed sinc (8)
};

inline constexpr int DeviceNameSize = 256;
inline constexpr int32_t MixingRates[] = {22050, 44100, 48000};
inline constexpr int32_t MinBufferMs = 10;
inline constexpr int32_t MaxBufferMs = 100;
inline constexpr int32_t BufferStepMs = 10;

struct SoundSetup {
    OutputChoice output;
    char deviceName[DeviceNameSize]; // NUL-terminated; used with NamedDevice only
    int32_t mixingRate;              // one of MixingRates
    int32_t bufferMs;                // MinBufferMs..MaxBufferMs
    Interpolation interpolation;
};

// The defaults: default device, 44100 Hz, 40 ms, 8-tap.
SoundSetup DefaultSoundSetup();

// The choices now in force (the defaults until the dialog's OK or SetSoundSetup).
SoundSetup CurrentSoundSetup();
// Replaces the choices; values out of range are brought to the nearest valid one.
void SetSoundSetup(const SoundSetup& setup);

// `presets` (SANDGLASS_AUDIO) applied over `setup`: "key=value" pairs split
// by commas, any subset of rate=22050|44100|48000, buffer=10..100 (ms, in
// steps of 10), interpolation=1|2|4|8 (or none, linear, cubic, 8-tap) and
// device=default|none|NAME (a playback device's name). A pair that is not
// one of these is said on standard error and ignored; the rest apply.
SoundSetup PresetSoundSetup(const char* presets, SoundSetup setup);

// Opens the setup dialog modal over `owner` (null: no owner) and returns when the
// viewer closes it: true after OK (the choices are stored), false after Cancel or
// closing (unchanged). The owner is disabled meanwhile.
bool RunSoundSetupDialog(WindowHandle owner);

} // namespace platform::sound
