#pragma once
#include <cstdint>

namespace zorvan {

// COM-style result codes, kept where operations return a code instead of raising.
using Result = std::uint32_t;

inline constexpr Result S_OK = 0;
inline constexpr Result E_FAIL = 0x80004005u;
inline constexpr Result E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr Result E_POINTER = 0x80004003u;
inline constexpr Result E_INVALIDARG = 0x80070057u;
inline constexpr Result E_NOINTERFACE = 0x80004002u;

inline constexpr bool Failed(Result r) { return (r & 0x80000000u) != 0; }

}  // namespace zorvan
