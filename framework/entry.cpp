// WinMain: the entry sequence from the title to the shut-down.
#include "framework/entry.h"

#include <cstring>

#include "demo/data_files.h"
#include "demo/demo_main.h"
#include "framework/display_setup.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "framework/loading.h"
#include "framework/music.h"
#include "framework/run_system.h"
#include "framework/shared_state.h"
#include "platform/cpu.h"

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
    // The descriptor starts zeroed and the last byte is never written, so even a cut-off name
    // stays terminated.
    std::strncpy(descriptor.musicFile, MusicFileName, sizeof descriptor.musicFile - 1);
    std::strncpy(descriptor.dataFile, DataFileName, sizeof descriptor.dataFile - 1);
    descriptor.loopMusic = 0;
    return descriptor;
}

int WinMain(InstanceHandle instance, InstanceHandle /*previous*/, const char* /*commandLine*/,
            int /*showState*/) {
    // Set before RunSystem, because the configuration window takes its caption from it.
    std::strncpy(DemoTitle, "'Sandglass' by Brasswick", DemoTitleSize - 1);
    const DemoDescriptor descriptor = SandglassDescriptor();
    // Must precede RunSystem: with MmxPresent still 0 the configuration window would disable "Use
    // MMX".
    InitTablesAndCpu();
    RunSystem(descriptor, instance);
    DemoMain();
    // The same shut-down order as AbortDemo uses after Escape; that path ends the process and
    // never returns here.
    StopMusic();
    RestoreDisplay();
    ShutdownSystem();
    return 1;
}
