// Modal message boxes with an OK button.
#pragma once

namespace platform {

// The caption a box shows when its caller gives none.
inline constexpr const char* DefaultCaption = "Error";

// Shows `text` under `caption` (DefaultCaption when null) with an OK button
// and returns when the viewer dismisses it. Where no box can be shown (no
// screen), writes "CAPTION: TEXT" and a newline to standard error instead.
// Main thread only.
void ShowMessageBox(const char* text, const char* caption = nullptr);

} // namespace platform
