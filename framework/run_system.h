// RunSystem: from the descriptor to a loaded, ready demo system.
#pragma once

#include "framework/globals.h"
#include "platform/instance.h"

// Copies the descriptor into Settings and the instance into Instance, sets the
// frame geometry, runs the configuration window until GO!, initialises the
// sound, loads the music and opens the file library. Returns only when all of
// that succeeded; every failure ends the process with its message box.
// A descriptor whose frameFormat is outside 0..3 ends the process with exit code 1.
void RunSystem(DemoDescriptor descriptor, InstanceHandle instance);
