/*
 * Drives the main form from the keyboard. A fixture shows the form and makes it the active window,
 * so key clicks reach the focused widget. The tests walk the Tab order, step the unit selection on
 * the map with the arrow keys, and open the shortcuts list from F1 and from the map menu. A
 * listening variant toggles mute from the sound indicator and with Ctrl+M.
 */
#include "display/keyboard_shortcuts.h"
#include "display/map_menu.h"
#include "display/picture_box.h"
#include "display/unit_tooltip.h"
#include "form_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

class KeyboardTest : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        form->show();
        QApplication::setActiveWindow(form.get());
        // Until the window is active, focusWidget and key clicks may have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Hiding the tooltip keeps it from carrying into the next test.
    void TearDown() override { QToolTip::hideText(); }

    // Sends Tab to whatever widget has focus and returns the one that has it afterwards.
    QWidget *focusAfterTab()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    }
};

TEST_F(KeyboardTest, TabGoesFromTheButtonToTheMapAndBack)
{
    const FormControls &c = form->controls();
    ASSERT_EQ(QApplication::focusWidget(), c.Command1);
    EXPECT_EQ(focusAfterTab(), c.Picture3); // the sound indicator does nothing without --listen
    EXPECT_EQ(focusAfterTab(), c.Command1); // the server box takes no focus
    QTest::keyClick(c.Command1, Qt::Key_Space);
    EXPECT_EQ(form->Connected, kTrue);
}

TEST_F(KeyboardTest, ArrowKeysStepThroughTheUnitsOnTheMap)
{
    connect();
    // The middle entry is 24 blanks, a unit without a position.
    deliver({unitList({unitEntry("5300.00 N", "00530.00 E"), QByteArray(24, ' '),
                       unitEntry("5215.00 N", "00500.00 E")})});
    form->Winsock1_DataArrival();
    PictureBox *map = form->controls().Picture3;
    const auto *units = map->findChild<UnitTooltip *>();
    map->setFocus();
    ASSERT_EQ(units->selectedUnit(), -1);

    struct Step
    {
        Qt::Key key;
        int unit; // index; unit 2 (index 1) has no position and is passed over
    };
    // Down from the last unit wraps to the first and Up from the first wraps to the last. Left and
    // Right step like Up and Down.
    for (const Step step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Down, 0},
                            Step{Qt::Key_Up, 2}, Step{Qt::Key_Left, 0}, Step{Qt::Key_Right, 2}}) {
        QTest::keyClick(map, step.key);
        EXPECT_EQ(units->selectedUnit(), step.unit) << step.key;
    }
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Unit 3: Idle")))
        << QToolTip::text().toStdString();

    // A cleared map has nothing to step to.
    form->Command1_Click();
    QTest::keyClick(map, Qt::Key_Down);
    EXPECT_EQ(units->selectedUnit(), -1);
}

TEST_F(KeyboardTest, F1AndTheMapMenuListTheShortcuts)
{
    // The F1 shortcut is checked on the menu entry this call adds.
    form->addKeyboardShortcutsEntry(); // as the viewer does after the other entries
    QAction *entry = form->mapMenu().menu()->actions().constLast();
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(form.get(), Qt::Key_F1);
    auto *dialog = form->findChild<KeyboardShortcutsDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    entry->trigger(); // the map's menu opens the same list again
    // Triggering the entry again leaves a single dialog rather than adding a second one.
    EXPECT_EQ(form->findChildren<KeyboardShortcutsDialog *>().size(), 1);
}

class ListeningKeyboardTest : public KeyboardTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp shows the form. With it, the sound indicator joins the Tab
        // order ahead of the map.
        listen = true;
        KeyboardTest::SetUp();
    }
};

TEST_F(ListeningKeyboardTest, TheSoundIndicatorMutesFromTheKeyboard)
{
    const FormControls &c = form->controls();
    EXPECT_EQ(focusAfterTab(), c.Picture2);
    QTest::keyClick(c.Picture2, Qt::Key_Space);
    EXPECT_TRUE(form->muted());
    // Ctrl+M, sent to the form rather than the indicator, undoes the mute made with Space.
    QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(form->muted());
    EXPECT_EQ(focusAfterTab(), c.Picture3);
}

} // namespace
