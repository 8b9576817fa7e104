// The whole effect toolkit: pixel arithmetic and plain blits, rotated
// sprites, and the stretched, blended and 32-bit blits.
#pragma once

#include "toolkit/blit32.h"
#include "toolkit/pixel.h"
#include "toolkit/sprites.h"
