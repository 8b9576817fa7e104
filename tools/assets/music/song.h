// The show's song as an XM module record, before it is written as bytes: the instruments, and
// one pattern per order composed as note text.
#pragma once

#include <cstdint>

#include "tools/assets/music/xm_writer.h"

namespace song {

// Channels of the arrangement.
enum Channel : int { kKickCh, kSnareCh, kHatCh, kBassCh, kPadACh, kPadBCh, kLeadCh, kBellCh };
constexpr int kChannels = 8;

// Instrument numbers as the patterns use them.
enum Instrument : uint8_t {
    kKick = 1,
    kSnare,
    kClosedHat,
    kOpenHat,
    kCrash,
    kBass,
    kPad, // left of centre
    kLead,
    kBell,
    kPadRight, // the pad again, right of centre
};

constexpr int kOrders = 23;
constexpr int kLastRows = 16; // the last order is short: the show ends as it starts

// The whole song. Throws std::invalid_argument (naming the order and channel) if a track's note
// text is malformed.
xm::Module Sandglass();

} // namespace song
