// What other platform services (the display driver, tests, the capture
// program) need of a window's SDL side. Not for the demo system.
#pragma once

#include <SDL.h>

#include "platform/windowing.h"

namespace platform {

// The SDL window of a top-level window; null for a control or null handle.
SDL_Window* NativeWindow(WindowHandle window);

// The renderer of a top-level window, made on first use (accelerated when the
// system has it, software otherwise). An SDL window has one renderer: whoever
// draws the window uses this one.
SDL_Renderer* WindowRenderer(WindowHandle window);

// The top-level window of an SDL window id, or null.
WindowHandle WindowFromNativeId(uint32_t windowId);

// Destroys the window's renderer (made again on the next WindowRenderer), so
// that another thread can make the window's one renderer its own. Main thread.
void ReleaseWindowRenderer(WindowHandle window);

// With `external` true the windowing no longer paints the window on Paint (its
// owner, e.g. the display driver, draws every frame itself). Messages still flow.
void SetExternallyDrawn(WindowHandle window, bool external);

// Draws the window's client area (background and every visible control, an open
// drop-down list over them) with `renderer`, which must cover at least the
// client size. Used for the window's own painting and for tests that render
// into a memory surface through SDL's software renderer.
void DrawWindow(WindowHandle window, SDL_Renderer* renderer);

// The client rectangle of a control's hit area in its parent's client
// coordinates (for a drop-down list: the closed box), for driving it with
// injected events.
Rect ControlRect(WindowHandle control);

// The rectangle of entry `index` of an open drop-down list, in its parent's
// client coordinates; empty (right <= left) when closed or the entry not shown.
Rect ComboEntryRect(WindowHandle combo, int index);

} // namespace platform
