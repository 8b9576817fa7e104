// The configuration window's log list.
#pragma once

// Appends `text` without its newlines as the last line of the log list and
// repaints the configuration window at once. Texts beyond 255 characters are
// cut at 255. Main thread only.
void LogLine(const char* text);
