#pragma once

namespace vesk::test {

// Whether the tests are built with AddressSanitizer, under which a preloaded
// library cannot stand in front of the allocator and memory figures mean
// little.
constexpr bool underSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace vesk::test
