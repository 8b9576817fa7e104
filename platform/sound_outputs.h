// The sound library's outputs, one state struct each, behind the front in
// sound.cpp: the SDL audio device, the no-sound output (wall-clock pace, the
// samples thrown away) and the offline output (the caller is the clock).
// Test hooks for the device's loss live here too; they are not part of the
// library's contract.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound_core.h"
#include "platform/sound_latency.h"

namespace platform::sound::detail {

// What Init opens, from the setup dialog's choices.
struct OutputSettings {
    bool noSound = false;
    std::string deviceName; // empty: the default playback device
    int rate = 44100;
    int bufferMs = 40;
    int interpolation = 8; // libopenmpt filter length: 1, 2, 4 or 8
    int avOffsetMs = 0;    // SANDGLASS_AV_OFFSET_MS: output latency beyond what is reported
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
    LatencyProbeHandle latency; // null: the device reports no latency
    int64_t heldNs = 0;         // its last figure, kept while a question goes unanswered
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

// The device's volume in steps of a tenth (0..VolumeSteps, clamped), applied
// to every sample the device is handed; the player, the status and the other
// outputs never see it. Any thread.
void SetDeviceVolume(int steps);
int DeviceVolume();
// samples[i] * steps / VolumeSteps, toward zero; nothing at full volume.
void ScaleToVolume(int16_t* samples, size_t count, int steps);
// Test hook: sees every buffer handed to the device (frames * OutputChannels
// samples), on the device's thread. Set only while no device is open.
void SetDeviceTap(std::function<void(const int16_t*, size_t)> samples);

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

// Renders the player's music ahead on a thread of its own, into the FIFO,
// while the offline output's caller takes the frames. The samples and labels
// are those the caller's own thread would render: the renderer's chunks lie
// on a grid from the play's start, whatever the FIFO's spans. Between Stop
// and Start the caller's thread owns the player (to apply commands).
class AheadRenderer {
public:
    AheadRenderer() = default;
    ~AheadRenderer() { Stop(); }
    AheadRenderer(const AheadRenderer&) = delete;
    AheadRenderer& operator=(const AheadRenderer&) = delete;

    void Start(Player& player); // does nothing while running
    void Stop();                // joins the thread; safe when not running
    bool Running() const { return thread_.joinable(); }

    // The consumer's side: waits until `frames` frames are rendered.
    void WaitFor(size_t frames);
    // The consumer took frames: wakes the thread once the FIFO is half empty.
    void Taken();

    static constexpr size_t Step = 2048; // frames rendered between wake-ups of a consumer

private:
    void Loop();
    Player* player_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    size_t wanted_ = 0; // frames a waiting consumer needs, under lock_
};

// Renders, on the caller's thread or by waiting for `ahead` when it runs,
// until the label of global frame `frame` is known (as far as the FIFO holds).
void RenderThrough(Player& player, uint64_t frame, AheadRenderer* ahead);

// Advances by `frames` frames into `out` (null: drops them). Renders on the
// caller's thread, or waits for `ahead` when it runs.
void RenderOfflineFrames(Player& player, int16_t* out, size_t frames,
                         AheadRenderer* ahead = nullptr);

} // namespace platform::sound::detail
