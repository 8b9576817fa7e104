// SANDGLASS_ADDRESS_SANITIZER is defined when the address sanitizer is built
// in. g++ says so with __SANITIZE_ADDRESS__, clang 14 only through
// __has_feature. Tests that limit or exhaust memory cannot run under it: it
// reserves a vast address space and aborts on an impossible allocation.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SANDGLASS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANDGLASS_ADDRESS_SANITIZER 1
#endif
#endif
