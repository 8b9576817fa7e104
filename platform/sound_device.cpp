// The SDL audio device output: SDL's audio thread pulls from the player's FIFO
// and publishes when what it takes will be heard (sound_latency.h).
#include <SDL.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/sound.h"
#include "platform/sound_outputs.h"

namespace platform::sound::detail {

namespace {
std::atomic<bool> simulatedLoss{false};
std::atomic<int> volume{VolumeSteps};
std::function<void(const int16_t*, size_t)> tap; // set while no device runs

void PullFrames(void* userdata, Uint8* stream, int bytes) {
    auto* device = static_cast<DeviceOutput*>(userdata);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int64_t now = NowNs();
    const size_t frames = size_t(bytes) / (OutputChannels * sizeof(int16_t));
    // What the device and the server hold plays first; a question that goes
    // unanswered this once keeps the last figure, which is far closer than none.
    HeldTime held{now, device->heldNs};
    if (device->latency && QueryHeld(*device->latency, now, &held)) {
        device->heldNs = held.heldNs;
    }
    // What we hand over now plays after that; the silence that pads a short
    // FIFO is not music and is not counted.
    const size_t got = device->player->Hand(samples, frames);
    ScaleToVolume(samples, frames * OutputChannels, volume.load(std::memory_order_relaxed));
    if (tap) {
        tap(samples, frames);
    }
    if (got == 0 && device->player->Paused()) {
        return; // nothing new: the status runs out what the device holds, then stands
    }
    const uint64_t queued = got + FramesIn(held.heldNs, device->rate);
    device->player->Publish(uint32_t(std::min<uint64_t>(queued, UINT32_MAX)), held.atNs);
}

uint16_t PowerOfTwoAtLeast(uint32_t frames) {
    uint32_t n = 64;
    while (n < frames && n < 32768) {
        n *= 2;
    }
    return uint16_t(n);
}
} // namespace

bool OpenDevice(DeviceOutput& device, const OutputSettings& settings) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = settings.rate;
    want.format = AUDIO_S16SYS;
    want.channels = OutputChannels;
    want.samples = PowerOfTwoAtLeast(uint32_t(settings.rate) * uint32_t(settings.bufferMs) / 1000);
    want.callback = PullFrames;
    want.userdata = &device;
    SDL_AudioSpec have{};
    const char* name = settings.deviceName.empty() ? nullptr : settings.deviceName.c_str();
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        return false;
    }
    device.id = id;
    device.rate = have.freq;
    device.bufferFrames = have.samples;
    device.heldNs = 0;
    device.latency = OpenLatencyProbe(id, have.freq);
    simulatedLoss.store(false);
    return true;
}

void StartDevice(DeviceOutput& device, Player* player) {
    SDL_LockAudioDevice(device.id);
    device.player = player;
    SDL_UnlockAudioDevice(device.id);
    SDL_PauseAudioDevice(device.id, 0);
}

bool DeviceLost(const DeviceOutput& device) {
    return simulatedLoss.exchange(false) ||
           SDL_GetAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED;
}

void PauseDevice(DeviceOutput& device) {
    if (device.id != 0) {
        SDL_PauseAudioDevice(device.id, 1);
    }
}

void CloseDevice(DeviceOutput& device) {
    if (device.id != 0) {
        SDL_CloseAudioDevice(device.id); // joins SDL's audio thread
    }
    device = DeviceOutput{};
}

void SimulateDeviceLoss() {
    simulatedLoss.store(true);
}

void SetDeviceVolume(int steps) {
    volume.store(std::clamp(steps, 0, VolumeSteps), std::memory_order_relaxed);
}

int DeviceVolume() {
    return volume.load(std::memory_order_relaxed);
}

void ScaleToVolume(int16_t* samples, size_t count, int steps) {
    if (steps >= VolumeSteps) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        samples[i] = int16_t(samples[i] * steps / VolumeSteps); // toward zero: 0 is silence
    }
}

void SetDeviceTap(std::function<void(const int16_t*, size_t)> samples) {
    tap = std::move(samples);
}

} // namespace platform::sound::detail
