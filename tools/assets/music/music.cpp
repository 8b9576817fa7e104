// BuildSandglassModule: the composed song written by our XM writer.
#include "tools/assets/music/music.h"

#include "tools/assets/music/song.h"
#include "tools/assets/music/xm_writer.h"

std::vector<uint8_t> BuildSandglassModule() {
    return xm::Write(song::Sandglass());
}
