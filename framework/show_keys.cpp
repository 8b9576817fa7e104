// The show's keys: the abort flag, the window / full-screen toggle, the pause
// of the music, the volume.
#include "framework/show_keys.h"

#include "framework/config_window.h"
#include "framework/globals.h"
#include "framework/music.h"
#include "platform/display_driver.h"
#include "platform/sound.h"

// Turns one key-down message into a change of shared state or a platform call, and reports whether
// the key was used. Escape merely sets a flag for other code to act on; pause sets one too, but
// also holds the music at once.
uint32_t ShowPaused;

namespace {

// Enter counts only while Alt is held; F11 counts whatever the modifiers.
bool IsToggle(platform::MessageParam key, platform::MessageParam modifiers) {
    return key == platform::KeyF11 ||
           (key == platform::KeyEnter && (modifiers & platform::ModAlt) != 0);
}

void StepVolume(int by) {
    namespace sound = platform::sound;
    sound::SetVolume(sound::Volume() + by);
    // Reads the volume back, so the bar shows what the sound library kept. Multiplying before the
    // integer division keeps partial volumes from becoming 0.
    platform::ShowLevelBar(DirectDrawObject, sound::Volume() * 100 / sound::VolumeSteps);
}

} // namespace

bool HandleShowKey(platform::MessageParam key, platform::MessageParam modifiers) {
    if (key == platform::KeyEscape) {
        EscapePressed = 1;
    } else if (IsToggle(key, modifiers)) {
        platform::SetWindowed(DirectDrawObject, !platform::Windowed(DirectDrawObject));
    } else if (key == 'P' || key == platform::KeyPause) {
        if (PlayHandle == 0) {
            return true; // nothing plays yet: nothing to hold
        }
        ShowPaused = ShowPaused != 0 ? 0 : 1;
        platform::sound::PauseModule(PlayHandle, ShowPaused != 0);
    } else if (key == platform::KeyPlus || key == platform::KeyAdd) {
        StepVolume(+1);
    } else if (key == platform::KeyMinus || key == platform::KeySubtract) {
        StepVolume(-1);
    } else {
        return false;
    }
    return true;
}
