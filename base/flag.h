#pragma once

#include <cstdint>

namespace kestrovin {

// The system's switches are 16-bit signed values holding 0 (False) or -1 (True).
using Flag = std::int16_t;
inline constexpr Flag kFalse = 0;
inline constexpr Flag kTrue = -1;

constexpr Flag toFlag(bool value)
{
    return value ? kTrue : kFalse;
}

} // namespace kestrovin
