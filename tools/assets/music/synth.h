// The show's instruments, synthesised in code: drums as one-shot samples that start and end at
// zero, tonal voices as loops of whole waveform cycles (so the loop seam joins matching values)
// shaped by volume envelopes. Every note name sounds at its equal-tempered pitch (C-4 = 261.6 Hz)
// within a fraction of a cent. Deterministic: fixed noise seeds, plain double arithmetic.
#pragma once

#include <cstdint>

#include "tools/assets/music/xm_writer.h"

namespace synth {

// How a sample must be tuned so that note C-4 plays `hertz` (in frames per second of the
// sample's own data) at 261.6256 Hz: relative note and finetune (a multiple of 8).
struct Tuning {
    int8_t relativeNote;
    int8_t finetune;
    double cents; // remaining error of the pitch, in cents
};

// The tuning for a waveform of `framesPerCycle` frames per cycle at the pitch of C-4.
Tuning TuneCycle(double framesPerCycle);

// The frame rate at which one-shot samples are made: relative note 24, finetune 0 plays it at
// its own rate on C-4.
constexpr double OneShotRate = 33452.0;

xm::Instrument Kick();
xm::Instrument Snare();
xm::Instrument ClosedHat();
xm::Instrument OpenHat();
xm::Instrument Crash();
xm::Instrument Bass();
// The pad, placed left or right of centre (panning 0..255) so that its two voices spread.
xm::Instrument Pad(const char* name, uint8_t panning);
xm::Instrument Lead();
xm::Instrument Bell();

} // namespace synth
