// WinMain: the entry sequence from the title to the shut-down.
#include "system/entry.h"

#include <cstring>

#include "demo/demo_main.h"
#include "display/display_setup.h"
#include "frame/frame_service.h"
#include "frame/music.h"
#include "platform/cpu.h"
#include "system/globals.h"
#include "system/loading.h"
#include "system/run_system.h"
#include "system/shared_state.h"

// Runs the program from start to finish on a single path: title, descriptor, tables and processor
// check, then system set-up, the show and the shut-down, in that order.
void InitTablesAndCpu() {
    BuildTrigTables();
    MmxPresent = platform::CpuHasMmx() ? 1 : 0;
    TimeNow = 0;
}

DemoDescriptor SandglassDescriptor() {
    DemoDescriptor descriptor{};
    descriptor.frameFormat = 0;
    descriptor.displayMode = 5;
    descriptor.interlaced = 0;
    // The descriptor starts zeroed and the copy stops one byte short of the field, so even a name
    // that fills it stays terminated.
    std::strncpy(descriptor.musicFile, "sandglas.xm", sizeof descriptor.musicFile - 1);
    std::strncpy(descriptor.dataFile, "sandglas.dat", sizeof descriptor.dataFile - 1);
    descriptor.loopMusic = 0;
    return descriptor;
}

int WinMain(InstanceHandle instance, InstanceHandle /*previous*/, const char* /*commandLine*/,
            int /*showState*/) {
    std::strncpy(DemoTitle, "'Sandglass' by Brasswick", DemoTitleSize - 1);
    const DemoDescriptor descriptor = SandglassDescriptor();
    // Has to come before RunSystem, whose configuration window reads MmxPresent and disables "Use
    // MMX" when it is 0.
    InitTablesAndCpu();
    RunSystem(descriptor, instance);
    DemoMain();
    StopMusic();
    RestoreDisplay();
    ShutdownSystem();
    return 1;
}
