// The high-resolution counter: the real one (a steady clock) or a virtual one
// that tests and the capture program drive. The front is two calls, a count and
// its frequency; the virtual backend adds the calls that steer it.
//
// Main thread only: the counter state is plain data, unguarded.
#pragma once

#include <cstdint>

namespace platform::clock {

// The current count. Real: nanoseconds of a steady clock whose origin is the
// machine's start. Virtual: the virtual count, which then advances by the step.
uint64_t ReadCounter();

// The current count without the virtual step: a look at the clock that
// changes no timing (real: the same as ReadCounter).
uint64_t PeekCounter();

// Counts per second of the backend in use: 1e9 real, VirtualFrequency virtual.
uint64_t CounterFrequency();

// The virtual counter counts microseconds.
inline constexpr uint64_t VirtualFrequency = 1'000'000;

struct VirtualClockSettings {
    uint64_t start = 0;        // the count of the first read
    uint64_t stepPerRead = 10; // counts added after every read, so busy waits end
    uint64_t costPerFrame = 0; // counts added by every presented frame (a slow machine)
};

// Switches to the virtual counter, starting at settings.start.
void UseVirtualClock(const VirtualClockSettings& settings);
// Back to the real counter (the default).
void UseRealClock();
bool VirtualClockInUse();

// Virtual only; with the real counter these do nothing and VirtualTicks is 0.
void SetFrameCost(uint64_t counts);   // changes costPerFrame from now on
void AdvanceVirtual(uint64_t counts); // e.g. time spent drawing
void FramePresented();                // adds costPerFrame; called once per presented frame
uint64_t VirtualTicks();              // the count the next read returns, without advancing

} // namespace platform::clock
