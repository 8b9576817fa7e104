// The show's music, composed in code and written as an XM module.
#pragma once

#include <cstdint>
#include <vector>

// The bytes of "sandglas.xm". Deterministic: the same bytes on every call and machine. Throws
// std::invalid_argument only if the composition's own note text is malformed (a bug here).
// Any thread.
std::vector<uint8_t> BuildSandglassModule();
