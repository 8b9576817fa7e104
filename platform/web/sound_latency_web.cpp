// The page's latency backend. Until the audio context's figures are read
// here, the page reports none, and none is assumed.
#include "platform/sound_latency.h"

namespace platform::sound::detail {

struct LatencyProbe {};

void LatencyProbeClose::operator()(LatencyProbe* probe) const {
    delete probe;
}

LatencyProbeHandle OpenLatencyProbe(uint32_t /*device*/, int /*rate*/) {
    return nullptr;
}

bool QueryHeld(LatencyProbe& /*probe*/, int64_t /*nowNs*/, HeldTime* /*held*/) {
    return false;
}

} // namespace platform::sound::detail
