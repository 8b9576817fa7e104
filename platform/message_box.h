// Modal message boxes with an OK button, drawn by the windowing service in the
// look of the configuration window.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct Window;

// The caption a box shows when its caller gives none.
inline constexpr const char* DefaultCaption = "Error";

// Shows `text` under `caption` (DefaultCaption when null) with an OK button,
// centred on `owner` when one is given (else on the screen) and above it, and
// returns when the viewer dismisses it: Enter, Space, Escape, a click on OK, or
// closing the box. The owner takes no input meanwhile. Where no window can be
// shown (no display, or SDL's stand-in dummy or offscreen video), writes
// "CAPTION: TEXT" and a newline to standard error instead. Main thread only.
void ShowMessageBox(const char* text, const char* caption = nullptr, Window* owner = nullptr);

// The box as a window, also on a stand-in video driver (for tests); false,
// with nothing shown, when the window cannot be made. Main thread only.
bool ShowMessageBoxWindow(const char* text, const char* caption, Window* owner);

// The lines of `text` as the box sets them: split at newlines, and between
// words (or inside a word longer than a line) so that no line is wider than
// `maxWidth` as `width` measures it. Exposed for tests.
std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  int (*width)(const std::string&));

} // namespace platform
