// Reading the show's pictures from the file library. Main thread only, in
// the loading phase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demo/members.h"
#include "toolkit/pixel.h"

// Seeks the member `name` in Library and reads `count` two-byte pixels into
// `destination` in one read. The member's stored size is not consulted; a
// missing member reads nothing and leaves `destination` as it was, as does
// a library that is not open. A member that is missing, cut short by the
// end of the file or unreadable is named in one line on stderr.
void LoadPixels(const char* name, uint16_t* destination, size_t count);

// Reads member `M` into the fixed buffer `destination`, which must hold
// exactly the member's pixels.
template <const DataMember& M, size_t N> void LoadPixels(uint16_t (&destination)[N]) {
    static_assert(N == M.Pixels(), "the buffer must hold exactly the member's pixels");
    LoadPixels(M.name, destination, N);
}

// Sets the picture's width and height to the member's, gives it a fresh
// pixel array cleared to black (so that a missing or short member shows
// black) and reads width x height pixels of the member into it. When the array cannot be allocated
// the process ends with a message box and exit code 1.
void LoadPicture(const DataMember& member, Picture* picture);
