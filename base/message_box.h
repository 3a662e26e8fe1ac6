#pragma once

#include <string>

namespace kestrovin {

// Shows a modal message with one OK button and returns once the user has closed it.
// The window passes an implementation in; tests pass one that records instead of blocking.
class MessageBoxService
{
public:
    virtual ~MessageBoxService() = default;
    virtual void show(const std::string &text, const std::string &caption) = 0;
};

} // namespace kestrovin
