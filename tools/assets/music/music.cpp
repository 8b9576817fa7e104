// Placeholder until the composition lands: no module yet.
#include "tools/assets/music/music.h"

std::vector<uint8_t> BuildSandglassModule() {
    return {};
}
