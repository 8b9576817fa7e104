// The demo system's one way to stop on a failure it detects during start-up or
// display set-up (the show uses it too: it never ends the process itself), and
// its one way to tell a viewer at a terminal what went wrong.
#pragma once

// Shows `text` in a message box with no owner, the default caption and an OK
// button; after the viewer dismisses it runs `release` (when given: what the
// failure path frees before the end) and ends the process with exit code 1.
// Main thread only. Never returns.
[[noreturn]] void FailWithMessage(const char* text, void (*release)() = nullptr);

// Writes "sandglass: " and the printf-style text as one line on standard
// error, at once: for the viewer who started the program from a terminal
// (and the capture's output). Any thread.
void SayOnStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));
