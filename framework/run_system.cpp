// RunSystem: the demo system's start-up, in the order the viewer meets it.
#include "framework/run_system.h"

#include "framework/config_window.h"
#include "framework/failure.h"
#include "framework/loading.h"
#include "framework/mode_tables.h"
#include "platform/sound.h"

namespace {

// The demo system works from its own copy of the descriptor from now on.
void TakeDescriptor(const DemoDescriptor& descriptor, InstanceHandle instance) {
    Settings = descriptor;
    Instance = instance;
}

// FrameWidth, FrameHeight and FrameBits from the frame format.
void SetFrameGeometry() {
    if (Settings.frameFormat > LastFrameFormat) {
        // Without a frame format the geometry would stay zero and nothing could be drawn.
        FailWithMessage("Unsupported frame format!");
    }
    LookupFrameFormat(Settings.frameFormat, &FrameWidth, &FrameHeight, &FrameBits);
}

} // namespace

void RunSystem(DemoDescriptor descriptor, InstanceHandle instance) {
    TakeDescriptor(descriptor, instance);
    SetFrameGeometry();
    platform::sound::Startup();  // before the window offers the sound set-up dialog
    CreateDisplayDriverObject(); // the window lists the driver's modes
    OpenConfigWindow();
    WaitForGo();
    StoreChosenMode();
    LoadMusicAndLibrary(); // sound (or no sound), the music, the data file
}
