// Internal to the presentation: the 32-to-565 reduction that PresentFrame runs
// before the copy, in its fastest form (SSE2 on x86-64) and its portable form,
// which give the same bytes; tests compare the two.
#pragma once

#include <cstddef>
#include <cstdint>

// `pixels` 0x00RRGGBB pixels at `source` to RGB565 at `target`, dropping the
// low bits of each channel. Pointers need no alignment; the two must not overlap.
void Reduce32To565(const uint8_t* source, uint8_t* target, size_t pixels);
void Reduce32To565Portable(const uint8_t* source, uint8_t* target, size_t pixels);
