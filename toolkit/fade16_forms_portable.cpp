// The 16-bit family's forms where the build holds no vector form (the page).
#include "toolkit/fade16.h"

namespace {

const Fade16Kernels* const Forms[] = {&Fade16Portable};

} // namespace

std::span<const Fade16Kernels* const> Fade16Forms() {
    return Forms;
}

const Fade16Kernels& Fade16Chosen() {
    return Fade16Portable;
}
