#pragma once

#include "base/message_box.h"

class QWidget;

namespace kestrovin {

// The real message box: modal, one OK button, the given caption. A notice is the same box,
// but not modal: it is shown and left to the user to close.
class QtMessageBox : public MessageBoxService
{
public:
    explicit QtMessageBox(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void show(const std::string &text, const std::string &caption) override;
    void notice(const std::string &text, const std::string &caption) override;

private:
    QWidget *m_parent;
};

} // namespace kestrovin
