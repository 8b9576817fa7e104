// The demo system's one way to stop on a failure it detects during start-up or
// display set-up. The show uses it too: it never ends the process itself.
#pragma once

// Shows `text` in a message box with no owner, the default caption and an OK
// button; after the viewer dismisses it runs `release` (when given: what the
// failure path frees before the end) and ends the process with exit code 1.
// Main thread only. Never returns.
[[noreturn]] void FailWithMessage(const char* text, void (*release)() = nullptr);
