// The offline output: the caller's thread renders and takes the frames, and
// the frame heard is exactly the next one handed out.
#include <algorithm>

#include "platform/sound.h"
#include "platform/sound_outputs.h"

namespace platform::sound::detail {

void RenderOfflineFrames(Player& player, int16_t* out, size_t frames) {
    while (frames > 0) {
        player.Fill();
        // Keep one frame rendered beyond what is handed out, so that the
        // label of the next frame is known when the status is asked for.
        const size_t n = std::min(frames, player.Buffered() - 1);
        player.Hand(out, n);
        player.Publish(0, 0);
        out += n * OutputChannels;
        frames -= n;
    }
}

} // namespace platform::sound::detail
