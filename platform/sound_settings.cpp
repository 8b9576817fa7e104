// The output settings for Init, from the setup dialog's choices and, for a
// viewer's own hardware, SANDGLASS_AV_OFFSET_MS.
#include "platform/sound_outputs.h"
#include "platform/sound_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::sound::detail {

namespace {

// Whole milliseconds, signed; a few seconds either way is more than any output holds.
constexpr long MaxAvOffsetMs = 5000;

// Returns 0, meaning no extra latency, when the variable is unset, empty or rejected, so a bad
// value costs a line on standard error but never stops Init.
int AvOffsetMs() {
    const char* text = std::getenv("SANDGLASS_AV_OFFSET_MS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(text, &end, 10);
    // `end` must reach the terminator, so "12ms", "1.5" and "abc" are all refused, while "-20"
    // passes. `errno` was cleared first because strtol sets it on overflow and leaves it alone on
    // success. The range test also makes the narrowing to int below lossless.
    if (errno != 0 || *end != '\0' || ms < -MaxAvOffsetMs || ms > MaxAvOffsetMs) {
        std::fprintf(stderr,
                     "sound: SANDGLASS_AV_OFFSET_MS: '%s' is not a whole number of milliseconds "
                     "from %ld to %ld; ignored\n",
                     text, -MaxAvOffsetMs, MaxAvOffsetMs);
        return 0;
    }
    return int(ms);
}

} // namespace

OutputSettings ChosenSettings() {
    const SoundSetup setup = CurrentSoundSetup();
    OutputSettings settings;
    settings.noSound = setup.output == OutputChoice::NoSound;
    if (setup.output == OutputChoice::NamedDevice) {
        // The length is bounded by the array, so the copy stays inside it even when no terminator
        // is found.
        settings.deviceName.assign(setup.deviceName, strnlen(setup.deviceName, DeviceNameSize));
    }
    settings.rate = setup.mixingRate > 0 ? setup.mixingRate : 44100;
    settings.bufferMs = setup.bufferMs > 0 ? setup.bufferMs : 40;
    settings.avOffsetMs = AvOffsetMs();
    // Maps each choice to its filter length. There is no default branch, so a value outside the
    // enum keeps the 8 that OutputSettings starts with.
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
