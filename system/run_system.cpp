// RunSystem: the demo system's start-up, in the order the viewer meets it.
#include "system/run_system.h"

#include "display/mode_tables.h"
#include "platform/sound.h"
#include "system/config_window.h"
#include "system/failure.h"
#include "system/loading.h"

namespace {

// Step 1.
void TakeDescriptor(const DemoDescriptor& descriptor, InstanceHandle instance) {
    Settings = descriptor;
    Instance = instance;
}

// Step 2.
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
    platform::sound::Startup();  // step 3: before any use of its setup dialog
    CreateDisplayDriverObject(); // step 4
    OpenConfigWindow();          // steps 5 to 12
    WaitForGo();                 // step 13
    StoreChosenMode();           // step 14
    LoadMusicAndLibrary();       // steps 15 to 18: sound, music, data file
}
