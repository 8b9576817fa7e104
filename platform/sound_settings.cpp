// The output settings for Init, from the setup dialog's choices.
#include "platform/sound_outputs.h"
#include "platform/sound_setup.h"

#include <cstring>

namespace platform::sound::detail {

// Translates the stored sound setup into the plain values that opening an output needs. The device
// name stays empty unless a named device was chosen, and an empty name is what selects the default
// device later.
OutputSettings ChosenSettings() {
    const SoundSetup setup = CurrentSoundSetup();
    OutputSettings settings;
    settings.noSound = setup.output == OutputChoice::NoSound;
    if (setup.output == OutputChoice::NamedDevice) {
        // The length is bounded by the array, so a name without a terminator is not read past its
        // end.
        settings.deviceName.assign(setup.deviceName, strnlen(setup.deviceName, DeviceNameSize));
    }
    settings.rate = setup.mixingRate > 0 ? setup.mixingRate : 44100;
    settings.bufferMs = setup.bufferMs > 0 ? setup.bufferMs : 40;
    switch (setup.interpolation) {
    case Interpolation::None:
        settings.interpolation = 1;
        break;
    case Interpolation::Linear:
        settings.interpolation = 2;
        break;
    case Interpolation::Cubic:
        settings.interpolation = 4;
        break;
    case Interpolation::EightTap:
        settings.interpolation = 8;
        break;
    }
    return settings;
}

} // namespace platform::sound::detail
