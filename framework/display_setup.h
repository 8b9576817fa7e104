// The full-screen display: window, mode, primary surface, frame memory and
// the precomputed conversion state. Main thread only.
#pragma once

#include "platform/windowing.h"

inline constexpr const char* DemoWindowClass = "DEMOWINDOW";

void OpenDisplay();     // returns only on success; failures end the process
void SetupConversion(); // the second half of OpenDisplay
void RestoreDisplay();  // restores the mode, releases the surface and the driver

// The demo window's procedure: Escape sets EscapePressed; every key-down is
// swallowed (0); Close ends the process at once with 0; the rest goes to the
// default procedure.
platform::MessageResult DemoWindowProc(platform::WindowHandle window, platform::MessageId message,
                                       platform::MessageParam first, platform::MessageParam second);
