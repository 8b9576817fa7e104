// The state that the toolkit shares with the demo system: the show's pi, the
// four sine and cosine tables and the MMX flags. Everything here has static storage and is
// zero until the entry fills it.
#pragma once

#include <cstdint>

inline constexpr int TrigTableSize = 256;

// The show's pi, for the tables and the show's own trigonometry: a hair below
// the true value, which moves a few table entries. It makes sin(128) and
// cos(64) tiny non-zero values that truncate to 0, as the show's tables expect.
inline constexpr double ShowPi = 3.14159265358979;

// Entry i stands for the angle i * ShowPi / 128.
extern int32_t SinTable16[TrigTableSize]; // 16.16 fixed point, truncated toward zero
extern int32_t CosTable16[TrigTableSize];
extern float SinTableF[TrigTableSize];
extern float CosTableF[TrigTableSize];

extern int32_t MmxPresent; // 1 when the processor reports MMX
extern int32_t UseMmx;     // 1 when the viewer ticked "Use MMX"

// Fills the four tables. Pure; may be called again with the same result.
void BuildTrigTables();
