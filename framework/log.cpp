// LogLine: one line into the configuration window's log, shown at once.
#include "framework/log.h"

#include "framework/config_window.h"
#include "platform/windowing.h"

namespace {
constexpr int LineSize = 256; // 255 characters and the NUL
}

void LogLine(const char* text) {
    char line[LineSize];
    int length = 0;
    for (const char* p = text; p != nullptr && *p != '\0' && length < LineSize - 1; ++p) {
        if (*p != '\n') {
            line[length++] = *p;
        }
    }
    line[length] = '\0';
    platform::ListAddText(LogList, line);
    // Loading runs without a message loop, so the line would otherwise not show.
    platform::RepaintNow(ConfigWindow);
}
