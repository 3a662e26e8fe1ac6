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

    // Tells the user something without blocking: returns at once and the window's handlers
    // go on while the message is up. A service that cannot do so drops the message.
    virtual void notice(const std::string &text, const std::string &caption)
    {
        static_cast<void>(text);
        static_cast<void>(caption);
    }
};

} // namespace kestrovin
