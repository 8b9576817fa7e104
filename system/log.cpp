// Placeholder log until the configuration window exists: lines go nowhere.
#include "system/log.h"

void LogLine(const char*) {}
