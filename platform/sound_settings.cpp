// The output settings for Init: the setup dialog's defaults until its choices
// are wired in.
#include "platform/sound_outputs.h"

namespace platform::sound::detail {

OutputSettings ChosenSettings() {
    return OutputSettings{};
}

} // namespace platform::sound::detail
