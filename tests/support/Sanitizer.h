#pragma once
// Whether this build runs under AddressSanitizer (ZORVAN_SANITIZE=ON). Its
// quarantine of freed memory and its shadow memory multiply the resident size
// of every program of the build, so absolute memory bounds measured on the
// programs say nothing there; everything else is checked the same.
namespace zorvan::testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

// Whether this build runs under ThreadSanitizer (ZORVAN_SANITIZE_THREAD=ON),
// whose shadow memory multiplies the resident size in the same way.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizerBuild = true;
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif

// Whether absolute bounds of a program's resident memory mean anything here.
inline constexpr bool kResidentMemoryMeasured = !kAddressSanitizerBuild && !kThreadSanitizerBuild;

}  // namespace zorvan::testsupport
