#include "base/number_reader.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kestrovin {
namespace {

bool isSkipped(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strtod follows LC_NUMERIC, which a Qt application sets from the user's locale;
// the wire format always uses '.'.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return locale;
}

// Index of the next character that is not skipped, starting at pos.
std::size_t skipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && isSkipped(text[pos]))
        ++pos;
    return pos;
}

} // namespace

double readNumber(std::string_view text)
{
    std::string clean;
    std::size_t pos = skipBlanks(text, 0);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        clean += text[pos];
        pos = skipBlanks(text, pos + 1);
    }

    bool anyDigit = false;
    auto takeDigits = [&] {
        while (pos < text.size() && isDigit(text[pos])) {
            clean += text[pos];
            anyDigit = true;
            pos = skipBlanks(text, pos + 1);
        }
    };
    takeDigits();
    if (pos < text.size() && text[pos] == '.') {
        clean += '.';
        pos = skipBlanks(text, pos + 1);
        takeDigits();
    }
    if (!anyDigit)
        return 0.0;

    // An exponent counts only when at least one digit follows its marker and sign.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t probe = skipBlanks(text, pos + 1);
        std::string exponent = "e";
        if (probe < text.size() && (text[probe] == '+' || text[probe] == '-')) {
            exponent += text[probe];
            probe = skipBlanks(text, probe + 1);
        }
        if (probe < text.size() && isDigit(text[probe])) {
            clean += exponent;
            pos = probe;
            while (pos < text.size() && isDigit(text[pos])) {
                clean += text[pos];
                pos = skipBlanks(text, pos + 1);
            }
        }
    }
    return strtod_l(clean.c_str(), nullptr, cLocale());
}

double roundHalfEven(double value)
{
    // round() takes halves away from zero in every rounding mode, and the difference below is
    // exact, so no step depends on the floating-point environment.
    const double awayFromZero = std::round(value);
    if (std::fabs(awayFromZero - value) != 0.5)
        return awayFromZero;
    return 2.0 * std::round(value / 2.0); // an exact half: the even neighbour
}

} // namespace kestrovin
