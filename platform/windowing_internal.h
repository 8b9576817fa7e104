// The windowing service's own records, shared by its source files. Not for
// other code. Nothing here names a backend type: windows, controls, the queue
// and what controls do with input are backend-neutral; the backend (SDL, in
// windowing_sdl.cpp and windowing_draw.cpp) keeps its own state per window
// behind NativeWindow and is reached only through the functions at the end.
//
//   windowing.cpp           windows and classes (the registry)
//   windowing_queue.cpp     the queue and the default procedure
//   windowing_controls.cpp  what controls do with the mouse and the keyboard
//   windowing_sdl.cpp       the backend: video start-up, native windows, events
//   windowing_draw.cpp      the backend's painting: the late-1990s dialog look
//   message_box.cpp         message boxes made of the above
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windowing.h"

namespace platform::detail {

// Geometry: a rectangle by its corner and size (the public Rect has edges).
struct Area {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};
inline bool Inside(const Area& a, int x, int y) {
    return x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h;
}
inline Rect ToRect(const Area& a) {
    return {a.x, a.y, a.x + a.w, a.y + a.h};
}

// A decoded bitmap resource: 0xAARRGGBB pixels, rows top down.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Metrics of the look, in pixels.
inline constexpr int ComboBoxHeight = 21; // the closed box of a drop-down list
inline constexpr int ListItemHeight = 14; // a line of a list box or an open drop-down list
inline constexpr int ScrollBarWidth = 16; // a vertical scroll bar, and its arrow buttons
inline constexpr int MinThumbHeight = 8;
inline constexpr int WheelLines = 3; // lines per wheel step

// A vertical scroll range: `count` lines of which `visible` show from `top`.
struct ScrollState {
    int top = 0;
    int count = 0;
    int visible = 1;
    int MaxTop() const { return count > visible ? count - visible : 0; }
    bool Needed() const { return count > visible; }
    void Clamp();
};

// The parts of a vertical scroll bar, for drawing and for hit tests.
struct ScrollBarLayout {
    Area bar, upArrow, downArrow, track, thumb; // thumb empty when not needed
};
ScrollBarLayout LayoutScrollBar(const Area& bar, const ScrollState& state);

struct WindowClassRecord {
    std::string name;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    std::string iconResource;
    Brush background = Brush::ButtonFace;
};

// The backend's state of one top-level window; defined by the backend.
struct NativeWindow;
struct NativeRelease {
    void operator()(NativeWindow* native) const;
};
using NativeHandle = std::unique_ptr<NativeWindow, NativeRelease>;

} // namespace platform::detail

namespace platform {

// A top-level window or a control. Owned by the registry in windowing.cpp.
struct Window {
    // both
    Window* parent = nullptr; // null: top-level
    std::string text;
    uint32_t style = 0;
    bool visible = false;
    bool enabled = true;
    detail::Area rect; // control: in the parent's client coordinates; top-level: outer, on screen

    // top-level
    const detail::WindowClassRecord* windowClass = nullptr;
    detail::NativeHandle native;
    int clientWidth = 0;
    int clientHeight = 0;
    int clientX = 0; // the client area's place on screen
    int clientY = 0;
    bool invalid = false;
    bool externallyDrawn = false;
    std::vector<Window*> controls; // creation order = tab order
    Window* focus = nullptr;
    Window* capture = nullptr;   // the control that took the mouse button
    Window* openCombo = nullptr; // a drop-down list whose list is open
    Window* listPopup = nullptr; // the window that shows that list where it passes the edge
    Window* listOwner = nullptr; // a list popup: the top-level window whose open list it shows

    // control
    ControlKind kind = ControlKind::Label;
    int id = 0;
    bool checked = false; // push-like check box
    bool pressed = false; // a button held down with the mouse inside it
    bool thumbDrag = false;
    int thumbGrab = 0;                // pixel offset of the grab point inside the thumb
    std::vector<std::string> entries; // drop-down list entries, list box lines
    int selected = -1;
    int hot = -1;               // open drop-down list: the entry under the pointer (-1: none)
    detail::ScrollState scroll; // list box lines; the open drop-down list's entries
    detail::Picture bitmap;
};

} // namespace platform

namespace platform::detail {

// windowing.cpp: the registry's shared parts.
Window*& ActiveWindow(); // gets input that names no window
std::function<void()>& WaitHook();
Window* InvalidTopLevel(); // an invalid, visible top-level window, or null
bool IsAlive(WindowHandle window);
bool Focusable(const Window* control);
bool EffectivelyEnabled(const Window* window);
Window* TopOf(Window* window);
// Compares ASCII text ignoring case, as strcasecmp (n < 0: whole strings).
int CompareNoCase(const char* a, const char* b, long n = -1);

// Sends a Command from `control` to its parent's procedure.
void NotifyParent(Window* control, int notification);

// The open list of `top`'s drop-down list goes into a borderless window of its
// own above everything when it passes the edge of `top`'s client area (as a
// long list under a control near a dialog's bottom does); input there is
// handed to `top` in its own client coordinates. ShowListPopup makes or
// removes that window as the open list needs; DropListPopup removes it.
void ShowListPopup(Window* top);
void DropListPopup(Window* top);

// windowing_queue.cpp: appends input for `window` to the calling thread's queue.
void Enqueue(Window* window, MessageId id, MessageParam first, MessageParam second);

// windowing_controls.cpp: the input side of DefaultWindowProcedure.
void HandleMouseDown(Window* top, int x, int y);
void HandleMouseMove(Window* top, int x, int y);
void HandleMouseUp(Window* top, int x, int y);
void HandleWheel(Window* top, int steps, int x, int y);
void HandleKey(Window* top, int key, int modifiers);
void OpenCombo(Window* combo);
void CloseCombo(Window* top);

// Geometry shared by drawing and hit tests.
Area ComboBoxRect(const Window* combo);  // the closed box
Area ComboListRect(const Window* combo); // the open list, with its border
int ComboListRows(const Window* combo);
Area ListInnerRect(const Window* list); // inside the edge, scroll bar included
Area ListScrollBarRect(const Window* list);
void UpdateListScroll(Window* list);

// --- The backend ------------------------------------------------------------------
// windowing_sdl.cpp

// StartVideo (platform/sdl_init.h) starts the backend, or ends the run.
void StartVideo();
// As StartVideo, but returns false with the reason instead of ending the run.
bool OpenVideo(std::string* why);
// True when windows are seen by someone: not a stand-in (dummy, offscreen) driver.
bool HaveRealScreen();
// A hidden native window for `window`, its client area at (x, y) on screen;
// `framed` gives it the window manager's frame and title. Null on failure
// (reported on standard error).
NativeHandle CreateNative(Window* window, int x, int y, bool framed);
void ShowNative(Window* top, bool show);
void RaiseNative(Window* top); // to the front, with the keyboard focus where allowed
bool ClientOrigin(Window* top, int* x, int* y); // where the client area is on screen now
// Keeps `top` above other windows, and above `owner` (may be null) in particular.
void KeepAbove(Window* top, Window* owner);
void SetNativeTitle(Window* top);
// `icons[0]` is the icon; the others are the same at more sizes, for window
// managers that show them (task lists, switchers).
void SetNativeIcon(Window* top, const std::vector<Picture>& icons);
void PumpNative(); // turns waiting backend events into messages
void WaitNative(int timeoutMs);
bool ScreenSize(int* width, int* height);
void ShowNativeCursor(bool show);
Picture LoadPicture(const char* resource); // empty when missing or unreadable

// windowing_draw.cpp
void PaintNow(Window* top);
bool EnsureFonts();
int TextWidth(const std::string& text); // in the UI font, in pixels
int TextLineHeight();                   // the spacing of lines of a Label

} // namespace platform::detail
