/*
 * Turns result codes into the wave engine's error text. audioErrorText looks a code up in a fixed
 * table by a linear search. formatAudioError builds one CR LF-ended line from the function name,
 * the code, its text and the system error in hex.
 */
#include "wave/audio_error.h"

#include "wave/wave_platform.h"

#include <array>
#include <cstdio>
#include <utility>

namespace kestrovin {

namespace {

// Pairs each code with its text; codes missing from the table, kNoError among them, get kUnknown.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 19> kMessages{{
    {mm::kError, "Unspecified Error."},
    {mm::kBadDeviceId, "device ID out of range"},
    {mm::kNotEnabled, "driver failed enable"},
    {mm::kAllocated, "device already allocated"},
    {mm::kInvalidHandle, "device handle is invalid"},
    {mm::kNoDriver, "no device driver present"},
    {mm::kNoMemory, "memory allocation error"},
    {mm::kNotSupported, "function isn't supported"},
    {mm::kBadErrorNumber, "error value out of range"},
    {mm::kInvalidFlag, "invalid flag passed"},
    {mm::kInvalidParameter, "invalid parameter passed"},
    {mm::kBadFormat, "unsupported wave format"},
    {mm::kStillPlaying, "still something playing"},
    {mm::kUnprepared, "header not prepared"},
    {mm::kSync, "last error in range"},
    {mm::kConverterNotPossible, "The requested operation cannot be performed"},
    {mm::kConverterBusy, "The acm stream header busy"},
    {mm::kConverterUnprepared, "The acm stream header is not prepared"},
    {mm::kConverterCanceled, "The acm operation has been canceled"},
}};

constexpr std::string_view kUnknown = "Unknown MM Error!";

} // namespace

std::string_view audioErrorText(std::int32_t rc)
{
    for (const auto &[code, text] : kMessages) {
        if (code == rc)
            return text;
    }
    return kUnknown;
}

std::string formatAudioError(std::int32_t rc, std::string_view fcnName, std::int32_t lastError)
{
    // Upper-case hex without leading zeros; a negative value shows its 32-bit two's complement.
    char hex[9];
    // Nine bytes hold at most eight hex digits plus the terminator: -1 shows as FFFFFFFF, and 2
    // shows as 2.
    std::snprintf(hex, sizeof hex, "%X", static_cast<std::uint32_t>(lastError));

    std::string message;
    message += "Error In ";
    message += fcnName;
    message += " rc= ";
    // For example, rc 32 gives "rc=  32" and rc -1 gives "rc= -1", so both take the same width
    // before the digits.
    if (rc >= 0)
        message += ' '; // where a negative code has its minus sign
    message += std::to_string(rc);
    message += " MSG= ";
    message += audioErrorText(rc);
    message += " LastDllError= ";
    message += hex;
    message += " Source= "; // no pending error source on this platform
    message += "\r\n";
    return message;
}

} // namespace kestrovin
