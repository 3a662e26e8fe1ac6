/*
 * Helpers for checking that a window speaks the user's language in full. textOf and shownTexts
 * collect the texts that visible labels, buttons and line edits show. fits measures whether such a
 * text fits the room its control draws it in. walk and isInteractive go through the accessibility
 * tree so a test can visit every node and pick out those a user can act on.
 */
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

// Checks that a window speaks the user's language in full: its texts, whether they fit their
// controls, and what a screen reader finds.
namespace kestrovin::test {

// A text a widget shows.
struct ShownText
{
    QWidget *widget;
    QString text;
};

inline QString textOf(QWidget *widget)
{
    // Only labels, buttons and line edits give a text; any other widget gives an empty one.
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    return {};
}

inline std::vector<ShownText> shownTexts(QWidget *window)
{
    std::vector<ShownText> texts;
    // findChildren searches all descendants, not just direct children.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const QString text = textOf(widget);
        // Hidden widgets and empty texts are left out.
        if (widget->isVisible() && !text.isEmpty())
            texts.push_back({widget, text});
    }
    return texts;
}

// Whether the text fits the room its control draws it in, at the control's font.
inline ::testing::AssertionResult fits(QWidget *widget, const QString &text)
{
    const QFontMetrics metrics(widget->font());
    QRect room = widget->contentsRect();
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic; // "&" marks a shortcut
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // A button draws its text inside the style's contents rectangle, which is measured with
        // this same text, rather than in the whole widget.
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap()) {
        // A word-wrapping label is measured wrapped to its width, so only its height can overflow.
        flags |= Qt::TextWordWrap;
    }
    // boundingRect lays the text out within the room and reports the size it takes, which can be
    // larger than the room.
    const QRect needed = metrics.boundingRect(room, flags, text);
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << text.toStdString() << "\" needs " << needed.width() << "x" << needed.height()
           << " pixels, its control gives it " << room.width() << "x" << room.height();
}

// Visits an accessible interface and everything below it.
inline void walk(QAccessibleInterface *node,
                 const std::function<void(QAccessibleInterface *)> &visit)
{
    // Each node is visited before its children.
    visit(node);
    for (int i = 0; i < node->childCount(); ++i) {
        // A child the interface cannot supply comes back null and is skipped.
        if (QAccessibleInterface *child = node->child(i))
            walk(child, visit);
    }
}

inline bool isInteractive(QAccessibleInterface *node)
{
    static const std::set<QAccessible::Role> kRoles = {
        QAccessible::PushButton,  QAccessible::Button,   QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::ComboBox, QAccessible::EditableText,
        QAccessible::List,        QAccessible::ListItem, QAccessible::Slider,
        QAccessible::SpinBox,     QAccessible::MenuItem, QAccessible::Tree,
        QAccessible::PageTab,     QAccessible::Table};
    // A node counts as interactive if it takes focus or if its role is in the list, even when it
    // is not focusable.
    return node->state().focusable || kRoles.count(node->role()) > 0;
}

} // namespace kestrovin::test
