#pragma once

#include "base/message_box.h"

#include <string>
#include <vector>

namespace kestrovin::testing {

// Keeps the messages instead of showing a modal box.
class RecordingMessageBox : public MessageBoxService
{
public:
    struct Message
    {
        std::string text;
        std::string caption;
    };
    std::vector<Message> messages;
    void show(const std::string &text, const std::string &caption) override
    {
        messages.push_back({text, caption});
    }
};

} // namespace kestrovin::testing
