// The frame service: one window message per call, the Escape abort, and frame
// pacing on a millisecond grid by busy polling of the counter.
#include "framework/frame_service.h"

#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/loading.h"
#include "framework/music.h"
#include "framework/screen_timing.h"
#include "framework/show_keys.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/windowing.h"

uint32_t TimeNow;
double MsPerTick;
uint32_t LastFrameTime;
uint32_t FrameInterval;
uint32_t LateCalls;

namespace {

void PumpOneMessage() {
    platform::Message message;
    if (platform::TakeMessage(&message)) {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

[[noreturn]] void AbortDemo();

// While paused nothing is drawn: every message is handled as it comes (the
// toggle, the volume, Escape, a close), and the pacing starts afresh on
// resume, so the pause is not taken for lateness.
void WaitOutPause() {
    while (ShowPaused != 0 && EscapePressed == 0) {
        platform::Message message;
        if (platform::WaitForMessage(&message)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }
    if (EscapePressed != 0) {
        AbortDemo();
    }
    ResetPacing();
}

void AbortDemo() {
    StopMusic();
    RestoreDisplay();
    ShutdownSystem();
    platform::ShowMessageBox("Demonstration aborted, darn it...", "User interruption", DemoWindow);
    platform::EndProcess(0);
}

} // namespace

bool StartTiming(uint8_t rate) {
    if (rate == 0) {
        return false;
    }
    FrameInterval = 1000u / rate;
    MsPerTick = 1000.0 / static_cast<double>(platform::clock::CounterFrequency());
    ResetPacing();
    return true;
}

void ReadClock() {
    const double ms = static_cast<double>(platform::clock::ReadCounter()) * MsPerTick;
    TimeNow = static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void ResetPacing() {
    ReadClock();
    LateCalls = 0;
    LastFrameTime = TimeNow;
}

namespace {

void (*ObserverBefore)();
void (*ObserverAfter)(int);

int ServeFrame() {
    PumpOneMessage();
    if (EscapePressed != 0) {
        AbortDemo();
    }
    if (ShowPaused != 0) {
        WaitOutPause();
    }
    ReadClock();
    const uint32_t interval = FrameInterval;
    const uint32_t elapsed = TimeNow - LastFrameTime;
    if (elapsed <= interval) {
        while (TimeNow - LastFrameTime < interval) {
            ReadClock();
        }
    } else {
        if (++LateCalls == 0) {
            return 0;
        }
        if (elapsed / LateCalls > interval) {
            return 0; // still behind: skip this pass
        }
        // Wait for the next multiple of the interval after the last frame.
        while ((TimeNow - LastFrameTime) / LateCalls < interval) {
            ReadClock();
        }
    }
    ReadClock();
    LateCalls = 0;
    LastFrameTime = TimeNow;
    NoteFrameSlot();
    return 1;
}

} // namespace

void SetFrameServiceObserver(void (*before)(), void (*after)(int drawn)) {
    ObserverBefore = before;
    ObserverAfter = after;
}

int FrameService() {
    if (ObserverBefore != nullptr) {
        ObserverBefore();
    }
    NoteFramePass();
    const int drawn = ServeFrame();
    if (ObserverAfter != nullptr) {
        ObserverAfter(drawn);
    }
    return drawn;
}
