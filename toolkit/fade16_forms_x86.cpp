// The 16-bit family's forms on x86-64: portable, SSE2 (always there), and
// AVX2 and AVX-512BW where the processor has them.
#include <vector>

#include "toolkit/fade16.h"

namespace {

struct Form {
    const Fade16Kernels* kernels;
    bool (*runs)();
};

// Slowest first; the last one this processor runs is chosen.
const Form AllForms[] = {
    {&Fade16Portable, [] { return true; }},
    {&Fade16Sse2, [] { return true; }},
    {&Fade16Avx2, [] { return bool(__builtin_cpu_supports("avx2")); }},
    {&Fade16Avx512,
     [] { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }},
};

} // namespace

std::span<const Fade16Kernels* const> Fade16Forms() {
    static const std::vector<const Fade16Kernels*> forms = [] {
        std::vector<const Fade16Kernels*> runs;
        for (const Form& form : AllForms) {
            if (form.runs()) {
                runs.push_back(form.kernels);
            }
        }
        return runs;
    }();
    return forms;
}

const Fade16Kernels& Fade16Chosen() {
    static const Fade16Kernels& chosen = *Fade16Forms().back();
    return chosen;
}
