#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrovin {

// The text shown for a device or converter result code; "Unknown MM Error!" for codes
// without one of their own.
std::string_view audioErrorText(std::int32_t rc);

// The one-line error message for a failed call named fcnName: its result code, the code's
// text, the system error of the most recent platform call and the pending error's source
// (always empty here), ending in CR LF.
std::string formatAudioError(std::int32_t rc, std::string_view fcnName, std::int32_t lastError);

} // namespace kestrovin
