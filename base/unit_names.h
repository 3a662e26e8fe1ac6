#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrovin {

// The names operators give their units, by the number they know a unit by (1-24; unit index
// 0 is number 1). A name is one line of at most kMaxNameBytes of UTF-8; an empty name means
// the unit has none. Qt-free.
class UnitNames
{
public:
    static constexpr int kFirstNumber = 1;
    static constexpr int kCount = 24;
    static constexpr std::size_t kMaxNameBytes = 80;

    // Stores a cleaned copy: line breaks and other control characters become spaces, spaces
    // around it go, and an over-long name is cut at a character boundary. Numbers outside
    // 1-24 are ignored.
    void set(int number, std::string_view name);
    // The unit's name, empty when it has none or the number is not a unit's.
    const std::string &name(int number) const;
    bool empty() const;

    // How the viewer names a unit to the operator: "Unit 7", or "Unit 7 (Ambulance 12)".
    std::string label(int number) const;

private:
    std::array<std::string, kCount> m_names;
};

} // namespace kestrovin
