// FailWithMessage: the box, then the end of the process.
#include "framework/failure.h"

#include "platform/message_box.h"
#include "platform/process.h"

void FailWithMessage(const char* text, void (*release)()) {
    platform::ShowMessageBox(text);
    if (release != nullptr) {
        release();
    }
    platform::EndProcess(1);
}
