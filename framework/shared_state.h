// The state that the toolkit shares with the demo system: the four sine and
// cosine tables and the MMX flags. Everything here has static storage and is
// zero until the entry fills it.
#pragma once

#include <cstdint>

inline constexpr int TrigTableSize = 256;

// Entry i stands for the angle i * pi / 128 with pi taken as 3.14159265358979.
extern int32_t SinTable16[TrigTableSize]; // 16.16 fixed point, truncated toward zero
extern int32_t CosTable16[TrigTableSize];
extern float SinTableF[TrigTableSize];
extern float CosTableF[TrigTableSize];

extern int32_t MmxPresent; // 1 when the processor reports MMX
extern int32_t UseMmx;     // 1 when the viewer ticked "Use MMX"

// Fills the four tables. Pure; may be called again with the same result.
void BuildTrigTables();
