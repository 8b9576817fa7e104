// What an audio device still holds ahead of the music handed to it now: the
// time from a moment of its callback until the first frame handed in that
// callback is heard. One contract, one backend per platform, chosen by the
// build:
//   sound_latency_pulse.cpp    the desktop: the sound server's own figures
//                              for the stream (PulseAudio, or PipeWire's
//                              PulseAudio server), asked at every callback
//   web/sound_latency_web.cpp  the page: the audio context's latencies and
//                              what its node holds
// An output without a figure (SDL's dummy and disk drivers, SDL's own ALSA or
// PipeWire driver, a server that does not answer) reports none, and none is
// assumed: the frames handed over are then taken to play from the callback on.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::sound::detail {

struct LatencyProbe; // one backend's state

struct LatencyProbeClose {
    void operator()(LatencyProbe* probe) const;
};
using LatencyProbeHandle = std::unique_ptr<LatencyProbe, LatencyProbeClose>;

// Starts watching the SDL audio device `device` (SDL_AudioDeviceID), just
// opened and still paused, at `rate` frames a second. Null when the device
// reports no latency. Main thread, before the device's first callback; waits
// at most about half a second for a server that does not answer.
LatencyProbeHandle OpenLatencyProbe(uint32_t device, int rate);

struct HeldTime {
    int64_t atNs;   // steady-clock time of the figure
    int64_t heldNs; // from atNs until the first frame handed in this callback is heard
};

// From the device's callback, before it hands over the frames it was asked
// for (`nowNs`: the callback's start): what the device and the sound server
// hold ahead of them. False when nothing is known this time. Blocks for at
// most about 2 ms. Callback thread only; the probe outlives the callbacks.
bool QueryHeld(LatencyProbe& probe, int64_t nowNs, HeldTime* held);

} // namespace platform::sound::detail
