/*
 * Turns the text an operator types into a sorted list of unit numbers without repeats. The text is
 * scanned once: commas and whitespace are skipped, and each item is a number, optionally followed
 * by a dash and a second number. The first bad item stops the scan and returns a fresh UnitList
 * that holds only the problem, the offending text and, for a unit out of range, that unit. Empty
 * text, or text made only of separators, gives an empty list.
 */
#include "logview/unit_list.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kestrovin::logview {
namespace {

constexpr int kFirstUnit = 1;
constexpr int kLastUnit = 24;
constexpr std::size_t kMaxDigits = 3; // enough to tell "240" from a unit, too few to overflow

bool isSeparator(char c)
{
    return c == ',' || std::isspace(static_cast<unsigned char>(c));
}

// Only plain spaces are skipped around a dash; a tab before a dash ends the item, so the dash
// begins a new item that fails as NotANumber.
void skipBlanks(std::string_view text, std::size_t &at)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
}

// A whole number at `at`, moving past it; none when there are no digits.
std::optional<int> numberAt(std::string_view text, std::size_t &at)
{
    const std::size_t start = at;
    int value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // From the fourth digit on, the value is pinned just past the last unit: "0007" reads as
        // 25 and fails as NoSuchUnit, while no string of digits can overflow the int.
        value = at - start < kMaxDigits ? value * 10 + (text[at] - '0') : kLastUnit + 1;
        ++at;
    }
    return at == start ? std::nullopt : std::optional<int>(value);
}

} // namespace

UnitList parseUnitList(std::string_view text)
{
    UnitList list;
    // A fresh result is returned, so units already collected from earlier items are dropped.
    const auto fail = [&](UnitListProblem problem, std::string_view item, int unit = 0) {
        UnitList failed;
        failed.problem = problem;
        failed.item = std::string(item);
        failed.unit = unit;
        return failed;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        const auto first = numberAt(text, at);
        int last = first.value_or(0);
        bool range = false;
        if (first) {
            // The dash is looked for with a separate index, so when none follows, `at` stays just
            // after the number and the spaces are later skipped as separators.
            std::size_t dash = at;
            skipBlanks(text, dash);
            if (dash < text.size() && text[dash] == '-') {
                range = true;
                at = dash + 1;
                skipBlanks(text, at);
                const auto end = numberAt(text, at);
                if (!end)
                    return fail(UnitListProblem::RangeWithoutEnd, text.substr(start, at - start));
                last = *end;
            }
        }
        // Catches items that do not start with a digit and numbers with anything stuck to them,
        // such as "7a" or "3-5x"; the reported item runs to the next separator, so the whole word
        // is shown.
        if (!first || (at < text.size() && !isSeparator(text[at]))) {
            std::size_t end = at;
            while (end < text.size() && !isSeparator(text[end]))
                ++end;
            return fail(UnitListProblem::NotANumber, text.substr(start, end - start));
        }
        // For a single number both ends are the same, so "0" fails with unit 0 and "3-30" fails
        // with unit 30.
        for (const int unit : {*first, last})
            if (unit < kFirstUnit || unit > kLastUnit)
                return fail(UnitListProblem::NoSuchUnit, text.substr(start, at - start), unit);
        if (range && last < *first)
            return fail(UnitListProblem::Backwards, text.substr(start, at - start));
        for (int unit = *first; unit <= last; ++unit)
            list.units.push_back(unit);
    }
    // Overlapping items collapse here: "7-9, 8" gives 7, 8, 9.
    std::sort(list.units.begin(), list.units.end());
    list.units.erase(std::unique(list.units.begin(), list.units.end()), list.units.end());
    return list;
}

} // namespace kestrovin::logview
