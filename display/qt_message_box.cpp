/*
 * show runs a box on the stack modally through exec and returns once it is closed. notice builds a
 * box on the heap that deletes itself when closed, and returns at once.
 */
#include "display/qt_message_box.h"

#include <QMessageBox>

namespace kestrovin {

void QtMessageBox::show(const std::string &text, const std::string &caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.exec();
}

void QtMessageBox::notice(const std::string &text, const std::string &caption)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace kestrovin
