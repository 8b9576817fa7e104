// The page's latency backend: what the browser still holds ahead of the frames
// handed in a callback of SDL's audio node (a ScriptProcessorNode, whose callback
// runs on the browser's thread): the node's own lead (the context time at which
// the buffer being filled plays, against the context's present time) plus the
// audio context's baseLatency and outputLatency, the browser's own figures.
//
// Implements: the node's lead and the context's latencies as the browser reports
// them; a browser without outputLatency counts it as 0. Imitates nothing.
#include "platform/sound_latency.h"

#include <emscripten/em_asm.h>

namespace platform::sound::detail {

struct LatencyProbe {};

void LatencyProbeClose::operator()(LatencyProbe* probe) const {
    delete probe;
}

LatencyProbeHandle OpenLatencyProbe(uint32_t /*device*/, int /*rate*/) {
    // SDL's handler gets no playback time; ours keeps it beside SDL's state for
    // each callback, before SDL's runs.
    const int watching = MAIN_THREAD_EM_ASM_INT({
        const audio = Module["SDL2"] && Module["SDL2"].audio;
        const node = audio && audio.scriptProcessorNode;
        if (!node || !node.onaudioprocess) {
            return 0;
        }
        const handler = node.onaudioprocess;
        node.onaudioprocess = function(event) {
            audio.playbackTime = event.playbackTime;
            handler(event);
        };
        return 1;
    });
    return watching != 0 ? LatencyProbeHandle(new LatencyProbe) : nullptr;
}

bool QueryHeld(LatencyProbe& /*probe*/, int64_t nowNs, HeldTime* held) {
    // On the browser's thread, inside the node's callback: no waiting.
    const double seconds = EM_ASM_DOUBLE({
        const SDL2 = Module["SDL2"];
        const context = SDL2 && SDL2.audioContext;
        if (!context || !SDL2.audio || !(SDL2.audio.playbackTime >= 0)) {
            return -1;
        }
        const lead = Math.max(0, SDL2.audio.playbackTime - context.currentTime);
        return lead + (context.baseLatency || 0) + (context.outputLatency || 0);
    });
    if (seconds < 0) {
        return false;
    }
    held->atNs = nowNs;
    held->heldNs = static_cast<int64_t>(seconds * 1e9);
    return true;
}

} // namespace platform::sound::detail
