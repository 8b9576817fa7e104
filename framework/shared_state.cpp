// The shared trig tables and the MMX flags.
#include "framework/shared_state.h"

#include <cmath>

// Builds sine and cosine for one full turn in 256 steps, deriving each fixed-point entry and its
// float twin from the same double.
int32_t SinTable16[TrigTableSize];
int32_t CosTable16[TrigTableSize];
float SinTableF[TrigTableSize];
float CosTableF[TrigTableSize];

int32_t MmxPresent;
int32_t UseMmx;

void BuildTrigTables() {
    const double step = 0.0078125;
    const double scale = 65536.0;
    for (int i = 0; i < TrigTableSize; ++i) {
        const double a = (i * ShowPi) * step;
        const double s = std::sin(a);
        const double c = std::cos(a);
        // Index 32 is 45 degrees: 0.70711 * 65536 is about 46340.95, stored as 46340.
        SinTable16[i] = static_cast<int32_t>(s * scale);
        CosTable16[i] = static_cast<int32_t>(c * scale);
        SinTableF[i] = static_cast<float>(s);
        CosTableF[i] = static_cast<float>(c);
    }
}
