// Ending the process with an exit code, the way the demo system ends every run.
#pragma once

#include <functional>

namespace platform {

// Runs the hook set by SetProcessEndHook (if any), flushes the C and C++
// streams and ends the process with `code` at once: no static destructor and
// no atexit handler runs, and threads still running (the sound player) simply
// stop. Main thread only. Never returns.
[[noreturn]] void EndProcess(int code);

// A hook that EndProcess runs first, with the exit code; for programs that must
// finish their files (the capture tool). Pass an empty function to remove it.
void SetProcessEndHook(std::function<void(int)> hook);

} // namespace platform
