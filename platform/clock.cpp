// The two counter backends behind ReadCounter and CounterFrequency.
#include "platform/clock.h"

#include <chrono>

namespace platform::clock {

namespace {

struct RealClock {
    uint64_t Read() const {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    }
    // Must match the nanosecond cast in Read: 1,000,000,000 counts make one second, so changing
    // one alone would skew every conversion to time.
    static constexpr uint64_t frequency = 1'000'000'000;
};

struct VirtualClock {
    uint64_t ticks = 0;
    uint64_t stepPerRead = 0;
    uint64_t costPerFrame = 0;
    // Returns the count from before the step: with ticks 100 and stepPerRead 10, this read gives
    // 100 and the next 110.
    uint64_t Read() {
        const uint64_t now = ticks;
        ticks += stepPerRead;
        return now;
    }
};

struct ClockState {
    bool useVirtual = false;
    RealClock real;
    VirtualClock virtualClock;
};

// Built on the first call, so use during another file's static initialisation still finds a
// constructed state.
ClockState& State() {
    static ClockState state;
    return state;
}

} // namespace

uint64_t ReadCounter() {
    ClockState& state = State();
    return state.useVirtual ? state.virtualClock.Read() : state.real.Read();
}

uint64_t PeekCounter() {
    ClockState& state = State();
    return state.useVirtual ? state.virtualClock.ticks : state.real.Read();
}

uint64_t CounterFrequency() {
    return State().useVirtual ? VirtualFrequency : RealClock::frequency;
}

void UseVirtualClock(const VirtualClockSettings& settings) {
    ClockState& state = State();
    state.useVirtual = true;
    // Filled by position, so the order must follow VirtualClock's fields. Every field is
    // overwritten, including ticks and any cost set earlier through SetFrameCost.
    state.virtualClock = {settings.start, settings.stepPerRead, settings.costPerFrame};
}

void UseRealClock() {
    State().useVirtual = false;
}

bool VirtualClockInUse() {
    return State().useVirtual;
}

void SetFrameCost(uint64_t counts) {
    // Stored without checking the backend; under the real clock it has no effect, since
    // UseVirtualClock overwrites it before FramePresented can add it.
    State().virtualClock.costPerFrame = counts;
}

void AdvanceVirtual(uint64_t counts) {
    if (State().useVirtual) {
        State().virtualClock.ticks += counts;
    }
}

void FramePresented() {
    ClockState& state = State();
    if (state.useVirtual) {
        state.virtualClock.ticks += state.virtualClock.costPerFrame;
    }
}

uint64_t VirtualTicks() {
    const ClockState& state = State();
    return state.useVirtual ? state.virtualClock.ticks : 0;
}

} // namespace platform::clock
