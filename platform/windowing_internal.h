// The windowing service's own records, shared by its source files:
// windowing.cpp (windows and classes), windowing_queue.cpp (the queue, the SDL
// pump and the default procedure),
// windowing_controls.cpp (what controls do with the mouse and the keyboard) and
// windowing_draw.cpp (the late-1990s dialog look). Not for other code.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windowing.h"

namespace platform::detail {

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
    SDL_Rect bar, upArrow, downArrow, track, thumb; // thumb empty when not needed
};
ScrollBarLayout LayoutScrollBar(const SDL_Rect& bar, const ScrollState& state);

struct WindowClassRecord {
    std::string name;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    std::string iconResource;
    Brush background = Brush::ButtonFace;
};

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
    SDL_Rect rect{}; // control: in the parent's client coordinates; top-level: outer, on screen

    // top-level
    const detail::WindowClassRecord* windowClass = nullptr;
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    bool invalid = false;
    bool externallyDrawn = false;
    std::vector<Window*> controls; // creation order = tab order
    Window* focus = nullptr;
    Window* capture = nullptr;   // the control that took the mouse button
    Window* openCombo = nullptr; // a drop-down list whose list is open

    // control
    ControlKind kind = ControlKind::Label;
    int id = 0;
    bool checked = false; // push-like check box
    bool pressed = false; // a button held down with the mouse inside it
    bool thumbDrag = false;
    int thumbGrab = 0;                // pixel offset of the grab point inside the thumb
    std::vector<std::string> entries; // drop-down list entries, list box lines
    int selected = -1;
    detail::ScrollState scroll; // list box lines; the open drop-down list's entries
    SDL_Surface* bitmap = nullptr;

    ~Window();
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

// Sends a Command from `control` to its parent's procedure.
void NotifyParent(Window* control, int notification);

// windowing_controls.cpp: the input side of DefaultWindowProcedure.
void HandleMouseDown(Window* top, int x, int y);
void HandleMouseMove(Window* top, int x, int y);
void HandleMouseUp(Window* top, int x, int y);
void HandleWheel(Window* top, int steps, int x, int y);
void HandleKey(Window* top, int key, int modifiers);
void CloseCombo(Window* top);

// Geometry shared by drawing and hit tests.
SDL_Rect ComboBoxRect(const Window* combo);  // the closed box
SDL_Rect ComboListRect(const Window* combo); // the open list, with its border
int ComboListRows(const Window* combo);
SDL_Rect ListInnerRect(const Window* list); // inside the edge, scroll bar included
SDL_Rect ListScrollBarRect(const Window* list);
void UpdateListScroll(Window* list);

// windowing_draw.cpp
bool EnsureFonts();
void DrawTopLevel(Window* top, SDL_Renderer* renderer);
void PaintNow(Window* top);

} // namespace platform::detail
