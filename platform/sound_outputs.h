// The sound library's outputs, one state struct each, behind the front in
// sound.cpp: the SDL audio device, the no-sound output (wall-clock pace, the
// samples thrown away) and the offline output (the caller is the clock).
// Test hooks for the device's loss live here too; they are not part of the
// library's contract.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sound_core.h"

namespace platform::sound::detail {

// What Init opens, from the setup dialog's choices.
struct OutputSettings {
    bool noSound = false;
    std::string deviceName; // empty: the default playback device
    int rate = 44100;
    int bufferMs = 40;
    int interpolation = 8; // libopenmpt filter length: 1, 2, 4 or 8
};

OutputSettings ChosenSettings();

// Nanoseconds of the steady clock.
int64_t NowNs();

// ---- SDL audio device ------------------------------------------------------

struct DeviceOutput {
    uint32_t id = 0;           // SDL_AudioDeviceID; 0 = not open
    int rate = 0;              // what the device took
    uint32_t bufferFrames = 0; // the device's buffer: frames waiting after a callback
    Player* player = nullptr;
};

// Opens the device of `settings` paused, 16-bit stereo. False when none opens.
bool OpenDevice(DeviceOutput& device, const OutputSettings& settings);
// Binds the device's callback to `player` and lets it run.
void StartDevice(DeviceOutput& device, Player* player);
// True once SDL reports the device gone (or a test said so).
bool DeviceLost(const DeviceOutput& device);
// Stops the callbacks; when it returns, none runs or will run.
void PauseDevice(DeviceOutput& device);
void CloseDevice(DeviceOutput& device);

// Test hook: the next DeviceLost answers true, as after an unplugged device.
void SimulateDeviceLoss();

// ---- No-sound output --------------------------------------------------------

struct NoSoundOutput {
    uint64_t anchorFrame = 0; // heard at anchorNs
    int64_t anchorNs = 0;
};

// Takes over the timeline at `nowNs` from where it is heard now, so that a
// switch from the device neither jumps nor stalls.
void StartNoSound(NoSoundOutput& output, Player& player, int64_t nowNs);
// Hands out, and drops, every frame due by `nowNs` plus a few ms.
void StepNoSound(NoSoundOutput& output, Player& player, int64_t nowNs);

// ---- Offline output ---------------------------------------------------------

// Advances by `frames` frames into `out`, rendering on the caller's thread.
void RenderOfflineFrames(Player& player, int16_t* out, size_t frames);

} // namespace platform::sound::detail
