// Whether this build runs under a sanitizer that replaces the allocator and reserves huge address
// space (AddressSanitizer, ThreadSanitizer, MemorySanitizer): limits and measurements of memory
// that assume the system allocator do not hold there.
#pragma once

namespace Platform {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace Platform
