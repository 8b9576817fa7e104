// The process entry: hands over to WinMain and ends the process with its result.
#include "framework/entry.h"
#include "platform/process.h"

int main(int /*argc*/, char** /*argv*/) {
    // Through EndProcess, as every other way out, so that no static destructor
    // talks to the display or the sound device after the show.
    platform::EndProcess(WinMain(nullptr, nullptr, "", 0));
}
