#include "display/qt_message_box.h"

#include <QMessageBox>

namespace kestrovin {

void QtMessageBox::show(const std::string &text, const std::string &caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace kestrovin
