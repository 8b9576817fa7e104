// The no-sound output: the player's thread takes the frames at wall-clock pace
// and throws them away, so the music advances exactly as if it were heard.
#include <algorithm>

#include "platform/sound_outputs.h"

namespace platform::sound::detail {

namespace {
// How far ahead of the clock frames are taken, as a device would queue them.
int64_t LeadNs() {
    return 5'000'000;
}
} // namespace

void StartNoSound(NoSoundOutput& output, Player& player, int64_t nowNs) {
    output.anchorFrame = player.HeardAt(nowNs);
    output.anchorNs = nowNs;
    StepNoSound(output, player, nowNs);
}

void StepNoSound(NoSoundOutput& output, Player& player, int64_t nowNs) {
    const uint64_t due = output.anchorFrame + FramesIn(nowNs - output.anchorNs, player.Rate());
    const uint64_t target = due + FramesIn(LeadNs(), player.Rate());
    while (player.Handed() < target) {
        if (player.Buffered() == 0) {
            player.Fill();
        }
        player.Hand(nullptr, size_t(target - player.Handed()));
    }
    // Frames already taken beyond `due` (the lead, or what a lost device had
    // taken) are still to be "heard".
    const uint64_t handed = player.Handed();
    player.Publish(uint32_t(handed > due ? std::min<uint64_t>(handed - due, UINT32_MAX) : 0),
                   nowNs);
}

} // namespace platform::sound::detail
