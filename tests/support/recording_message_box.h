#pragma once

#include "base/message_box.h"

#include <string>
#include <vector>

namespace kestrovin::test {

// Keeps the messages (modal boxes) and notices (non-blocking) instead of showing them.
class RecordingMessageBox : public MessageBoxService
{
public:
    struct Message
    {
        std::string text;
        std::string caption;
    };
    std::vector<Message> messages;
    std::vector<Message> notices;
    void show(const std::string &text, const std::string &caption) override
    {
        messages.push_back({text, caption});
    }
    void notice(const std::string &text, const std::string &caption) override
    {
        notices.push_back({text, caption});
    }
};

} // namespace kestrovin::test
