// Whether this build runs under a sanitizer. Such a build reserves far more
// address space than a plain one, so tests of address-space limits cannot
// run in it; and the ThreadSanitizer runtime writes 512 KiB to a file of its
// own before main, so the first write fault injected into the tool (strace)
// and any small file-size limit (prlimit) land on that write, not the tool's.
#pragma once

#if defined(__has_feature)
#define MORV_HAS_FEATURE(feature) __has_feature(feature)
#else
#define MORV_HAS_FEATURE(feature) 0
#endif

namespace morv::testing {

#if defined(__SANITIZE_THREAD__) || MORV_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || MORV_HAS_FEATURE(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = kThreadSanitized;
#endif

inline constexpr const char kThreadSanitizerWrites[] =
    "the ThreadSanitizer runtime writes 512 KiB of its own before main, which takes the injected write fault";

}  // namespace morv::testing
