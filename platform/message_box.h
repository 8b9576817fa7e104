// Modal message boxes with an OK button.
#pragma once

namespace platform {

struct Window;

// The caption a box shows when its caller gives none.
inline constexpr const char* DefaultCaption = "Error";

// Shows `text` under `caption` (DefaultCaption when null) with an OK button, in
// front of `owner` when one is given, and returns when the viewer dismisses it.
// Where no box can be shown (no screen, SDL's dummy or offscreen video), writes
// "CAPTION: TEXT" and a newline to standard error instead. Main thread only.
void ShowMessageBox(const char* text, const char* caption = nullptr, Window* owner = nullptr);

} // namespace platform
