// Number reading on arbitrary text, checked against the C library's reader: skipping blanks,
// tabs and line feeds wherever they stand and stopping at the first character no number can
// hold, both must give the same double.

#include "base/number_reader.h"
#include "fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isSkipped(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Characters a decimal number with sign, fraction and exponent is made of.
bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// The text the C library reads the same way: blanks removed, cut at the first character that
// is not part of a number (hex, "inf", "nan" and other blanks never reach it).
std::string referenceText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (isSkipped(c))
            continue;
        if (!isNumberCharacter(c))
            break;
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const double value = kestrovin::readNumber(text);

    const std::string reference = referenceText(text);
    const double expected = std::strtod(reference.c_str(), nullptr);
    FUZZ_CHECK(value == expected);
    FUZZ_CHECK(std::signbit(value) == std::signbit(expected));

    // The fuzzer runs in the default rounding mode, where nearbyint rounds halves to even.
    const double rounded = kestrovin::roundHalfEven(value);
    FUZZ_CHECK(rounded == std::nearbyint(value));
    return 0;
}
