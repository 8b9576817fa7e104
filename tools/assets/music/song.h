// The show's song as an XM module record, before it is written as bytes: the instruments, and
// one pattern per order composed as note text.
#pragma once

#include <cstdint>

#include "tools/assets/music/xm_writer.h"

namespace song {

// Channels of the arrangement.
enum Channel : int {
    KickChannel,
    SnareChannel,
    HatChannel,
    BassChannel,
    PadAChannel,
    PadBChannel,
    LeadChannel,
    BellChannel
};
constexpr int ChannelCount = 8;

// Instrument numbers as the patterns use them.
enum Instrument : uint8_t {
    KickInstrument = 1,
    SnareInstrument,
    ClosedHatInstrument,
    OpenHatInstrument,
    CrashInstrument,
    BassInstrument,
    PadInstrument, // left of centre
    LeadInstrument,
    BellInstrument,
    PadRightInstrument, // the pad again, right of centre
};

constexpr int OrderCount = 23;
constexpr int LastOrderRows = 16; // the last order is short: the show ends as it starts

// The whole song. Throws std::invalid_argument (naming the order and channel) if a track's note
// text is malformed.
xm::Module Sandglass();

} // namespace song
