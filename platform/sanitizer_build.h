// FERRULE_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer (and its leak check), by
// either compiler's own sign: g++ defines __SANITIZE_ADDRESS__, clang answers
// __has_feature(address_sanitizer).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FERRULE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERRULE_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(FERRULE_ADDRESS_SANITIZER)
#define FERRULE_ADDRESS_SANITIZER 0
#endif
