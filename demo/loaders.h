// Reading the show's pictures from the file library. Main thread only, in
// the loading phase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/pixel.h"

// Seeks the member `name` in Library and reads `count` two-byte pixels into
// `destination` in one read. The member's stored size is not consulted; a
// missing member reads nothing and leaves `destination` as it was, as does
// a library that is not open.
void LoadPixels(const char* name, uint16_t* destination, size_t count);

// Sets the picture's width and height, gives it a fresh pixel array cleared
// to black (so that a missing or short member shows black) and reads
// width x height pixels of `name` into it. When the array cannot be allocated
// the process ends with a message box and exit code 1.
void LoadPicture(const char* name, Picture* picture, uint16_t width, uint16_t height);
