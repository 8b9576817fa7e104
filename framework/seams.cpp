// ResetSeams and ResetDemoSystemGlobals: one place that knows every seam's
// "off" and every global's start.
#include "framework/seams.h"

#include <algorithm>
#include <iterator>

#include "framework/config_window.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "framework/present.h"
#include "framework/screen_timing.h"
#include "framework/shared_state.h"
#include "framework/show_keys.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/windowing.h"

// Puts the hooks, observers and simulated platform behaviour back to their defaults; the demo
// system's variables are left to ResetDemoSystemGlobals.
void ResetSeams() {
    SetPresentObserver(nullptr);
    SetFrameServiceObserver(nullptr, nullptr);
    platform::SetFrameHook({});
    platform::SetSurfaceOptions({});
    platform::FailNextLocks(0);
    platform::SetHeadlessDisplay(false);
    platform::SetDisplayDriverCreationFails(false);
    platform::SetReportedDisplayModes(nullptr, -1);
    platform::SetWaitHook({});
    platform::SetProcessEndHook({});
    platform::clock::UseRealClock();
    platform::sound::SetScriptedStatus({});
}

// Only overwrites variables: no window is closed and no driver object released here. Library,
// FrameMemory and MusicModule are nulled by ShutdownSystem instead.
void ResetDemoSystemGlobals() {
    for (platform::WindowHandle* handle : {&ConfigWindow, &GroupFrame, &ModeList, &MmxButton,
                                           &AudioButton, &BitmapView, &GoButton, &LogList}) {
        *handle = nullptr;
    }
    DirectDrawObject = nullptr;
    std::fill(std::begin(DemoTitle), std::end(DemoTitle), '\0');
    // Both file names become empty and displayMode 0, which is outside the mode table; frameFormat
    // 0 is still a valid format, 320x200x16.
    Settings = {};
    Instance = nullptr;
    FrameWidth = FrameHeight = FrameBits = 0;
    GoPressed = 0;
    EscapePressed = 0;
    ShowPaused = 0;
    UseMmx = 0;
    MmxPresent = 0;
    // Also closes an open timeline; the next shown picture reads SANDGLASS_TIMELINE again and
    // starts its file afresh.
    ResetScreenTiming();
}
