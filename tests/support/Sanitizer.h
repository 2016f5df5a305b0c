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

}  // namespace zorvan::testsupport
