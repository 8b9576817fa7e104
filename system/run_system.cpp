// RunSystem: the demo system's start-up, in the order the viewer meets it.
#include "system/run_system.h"

#include "display/mode_tables.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "system/loading.h"

void RunSystem(DemoDescriptor descriptor, InstanceHandle instance) {
    Settings = descriptor;
    Instance = instance;
    if (Settings.frameFormat > LastFrameFormat) {
        // Without a frame format the geometry would stay zero and nothing could be drawn.
        platform::ShowMessageBox("Unsupported frame format!");
        platform::EndProcess(1);
    }
    LookupFrameFormat(Settings.frameFormat, &FrameWidth, &FrameHeight, &FrameBits);

    // The sound, the music and the data file; returns with all three ready.
    LoadMusicAndLibrary();
}
