// The processor's MMX feature flag.
#pragma once

namespace platform {

// True when CPUID function 1 reports EDX bit 23 (MMX); always false on
// processors that are not x86 or x86-64. Any thread; cheap but not cached.
bool CpuHasMmx();

} // namespace platform
