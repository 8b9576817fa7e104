// FailWithMessage: the box, then the end of the process; and the line on stderr.
#include "framework/failure.h"

#include <cstdarg>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/process.h"

void FailWithMessage(const char* text, void (*release)()) {
    platform::ShowMessageBox(text);
    if (release != nullptr) {
        release();
    }
    platform::EndProcess(1);
}

void SayOnStderr(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // One write, so that lines of other threads do not cut into it.
    std::fprintf(stderr, "sandglass: %s\n", text);
    std::fflush(stderr);
}
