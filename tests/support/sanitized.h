// Whether this build runs under a sanitizer (AddressSanitizer or
// ThreadSanitizer): such a build reserves far more address space than a
// plain one, so tests of address-space limits cannot run in it.
#pragma once

namespace morv::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace morv::testing
