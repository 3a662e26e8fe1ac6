/*
 * Holds one name per unit number in a fixed array. Each name is cleaned as it is stored, so
 * readers never see control characters, outer spaces or more than kMaxNameBytes. Numbers out of
 * range are ignored by set, and name answers them with a shared empty string, so label gives a
 * bare "Unit N".
 */
#include "base/unit_names.h"

#include <algorithm>

namespace kestrovin {
namespace {

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool isContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

void UnitNames::set(int number, std::string_view name)
{
    if (number < kFirstNumber || number >= kFirstNumber + kCount)
        return;
    std::string clean(name);
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); },
        ' ');
    const auto first = clean.find_first_not_of(' ');
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    if (clean.size() > kMaxNameBytes) {
        // clean[cut] is the first byte to drop. Stepping back over continuation bytes stops on a
        // lead byte, so a character that straddles the limit is dropped whole: a 2-byte character
        // in bytes 79-80 gives cut 79.
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && isContinuationByte(static_cast<unsigned char>(clean[cut])))
            --cut;
        clean.resize(cut);
    }
    clean.erase(clean.find_last_not_of(' ') + 1);
    m_names[number - kFirstNumber] = std::move(clean);
}

const std::string &UnitNames::name(int number) const
{
    // Static, so the returned reference stays valid after the call.
    static const std::string none;
    if (number < kFirstNumber || number >= kFirstNumber + kCount)
        return none;
    return m_names[number - kFirstNumber];
}

bool UnitNames::empty() const
{
    return std::all_of(m_names.begin(), m_names.end(),
                       [](const std::string &name) { return name.empty(); });
}

std::string UnitNames::label(int number) const
{
    const std::string &given = name(number);
    const std::string unit = "Unit " + std::to_string(number);
    return given.empty() ? unit : unit + " (" + given + ")";
}

} // namespace kestrovin
