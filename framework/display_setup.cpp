// Display set-up: the demo window and its procedure, the full-screen level,
// the mode switch and the primary surface, and the restore at the end.
// SetupConversion, the second half of OpenDisplay, is in conversion_setup.cpp.
#include "framework/display_setup.h"

#include "framework/config_window.h"
#include "framework/display_state.h"
#include "framework/failure.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/show_keys.h"
#include "platform/process.h"

namespace {
constexpr const char* ShowWindowTitle = "Sandglass";
} // namespace

void OpenDisplay() {
    LookupDisplayMode(Settings.displayMode, &DisplayWidth, &DisplayHeight, &DisplayBits);

    // Named and with the icon, so that task lists and switchers show the show.
    const platform::WindowClass demoClass{DemoWindowClass, DemoWindowProc, 0, "DemoIcon",
                                          platform::Brush::Black};
    if (!platform::RegisterWindowClass(demoClass)) {
        FailWithMessage("Cannot create the demo window!");
    }
    DemoWindow =
        platform::CreateTopLevelWindow(DemoWindowClass, ShowWindowTitle, platform::StylePopup, 0, 0,
                                       platform::GetScreenMetric(platform::ScreenMetric::Width),
                                       platform::GetScreenMetric(platform::ScreenMetric::Height));
    if (DemoWindow == nullptr) {
        FailWithMessage("Cannot create the demo window!");
    }
    platform::ShowWindow(DemoWindow, true);
    platform::UpdateWindow(DemoWindow);

    // The show opens on the monitor where the viewer saw the configuration window.
    platform::FollowMonitorOf(DirectDrawObject, ConfigWindow);
    if (!platform::SetFullScreenLevel(DirectDrawObject, DemoWindow)) {
        FailWithMessage("DirectDraw Error!");
    }
    SurfaceDesc = {};
    if (!platform::SetDisplayMode(DirectDrawObject, DisplayWidth, DisplayHeight, DisplayBits)) {
        FailWithMessage("Mode unsupported!");
    }
    platform::ShowCursor(false);
    PrimarySurface = platform::CreatePrimarySurface(DirectDrawObject);
    if (PrimarySurface == nullptr) {
        FailWithMessage("DirectDraw Error!");
    }
    SurfaceAddress = platform::LockSurface(PrimarySurface, &SurfaceDesc);
    if (SurfaceAddress == nullptr) {
        FailWithMessage("DirectDraw Error!"); // without the address no frame could ever be shown
    }
    platform::UnlockSurface(PrimarySurface);
    SetupConversion();
}

void RestoreDisplay() {
    platform::RestoreDisplayMode(DirectDrawObject);
    platform::ReleaseSurface(PrimarySurface);
    PrimarySurface = nullptr;
    platform::ReleaseDisplayDriver(DirectDrawObject);
    DirectDrawObject = nullptr;
}

platform::MessageResult DemoWindowProc(platform::WindowHandle window, platform::MessageId message,
                                       platform::MessageParam first,
                                       platform::MessageParam second) {
    switch (message) {
    case platform::MessageId::Close:
        platform::EndProcess(0);
    case platform::MessageId::KeyDown:
        HandleShowKey(first, second);
        return 0;
    default:
        return platform::DefaultWindowProcedure(window, message, first, second);
    }
}
