// The process entry: hands over to WinMain and returns its result.
#include "system/entry.h"

int main(int /*argc*/, char** /*argv*/) {
    return WinMain(nullptr, nullptr, "", 0);
}
