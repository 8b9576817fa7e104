// Part two: the greetings over part one's last picture, fading to black at
// the end of position 6. No tables and no state: every frame follows from the
// music position and row. Main thread only.
#pragma once

#include <cstdint>

#include "toolkit/pixel.h"

extern Picture GreetsLabel;
extern Picture GreetFirst;
extern Picture GreetSecond;

void LoadPartTwo();

// Draws the frame of `position` and `row` into FrameBuffer; positions other
// than 5 and 6 leave it as it is.
void DrawPartTwo(uint32_t position, uint32_t row);

// The frame loop; returns at the end of the first pass that sees position 7
// or later.
void RunPartTwo();
