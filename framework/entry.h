// The program's entry: the descriptor the demo fills, the shared tables, the
// run of the demo system and of the show.
#pragma once

#include "framework/globals.h"
#include "platform/instance.h"

// The descriptor of this show: frame format 0, display mode 5, not
// interlaced, "sandglas.xm" and "sandglas.dat", the music not looped.
DemoDescriptor SandglassDescriptor();

// Fills the four trig tables, sets MmxPresent from the processor and TimeNow to 0.
void InitTablesAndCpu();

// The whole program. Only `instance` is used; the command line and the show
// state are ignored. Returns 1 when the show has played to its end; every
// other way out ends the process from inside.
int WinMain(InstanceHandle instance, InstanceHandle previous, const char* commandLine,
            int showState);
