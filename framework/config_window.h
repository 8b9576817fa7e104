// The configuration window: the mode list, "Use MMX", "Audio Config", the
// bitmap, GO! and the log list, and the first half of RunSystem that shows it
// and waits for GO!. Main thread only.
#pragma once

#include "platform/display_driver.h"
#include "platform/windowing.h"

extern platform::WindowHandle ConfigWindow;
extern platform::WindowHandle GroupFrame;
extern platform::WindowHandle ModeList;
extern platform::WindowHandle MmxButton;
extern platform::WindowHandle AudioButton;
extern platform::WindowHandle BitmapView;
extern platform::WindowHandle GoButton;
extern platform::WindowHandle LogList;

// Made before the window, kept for the full-screen display; released by RestoreDisplay.
extern platform::DisplayDriver* DirectDrawObject;

inline constexpr const char* ConfigWindowClass = "TRVDEMOCFG";
inline constexpr int ConfigWindowWidth = 600; // outer size
inline constexpr int ConfigWindowHeight = 314;

// Creates DirectDrawObject; on failure "DirectDraw Error!" and exit code 1.
void CreateDisplayDriverObject();
// Registers the class, creates and shows the window and its seven controls,
// disables "Use MMX" without MMX, adds the three opening log lines, fills the
// mode list from the driver and pre-selects the descriptor's mode.
void OpenConfigWindow();
// Dispatches messages until GO! has been pressed; a quit message does not end it.
void WaitForGo();
// Matches the selected entry's text with the mode table and stores it in Settings.displayMode /
// interlaced.
void StoreChosenMode();

// The window procedure of "TRVDEMOCFG".
platform::MessageResult ConfigWindowProc(platform::WindowHandle window, platform::MessageId message,
                                         platform::MessageParam first,
                                         platform::MessageParam second);

// The mode enumeration callback; context is the ModeList handle. Always 1.
int32_t AddDisplayMode(const platform::SurfaceDescription* mode, void* context);
