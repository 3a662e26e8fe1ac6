// The main window's way into the shift log: the map's menu, Ctrl+L, and the window placed
// beside the main window, whose own layout stays as it was.
#include "app/shift_log_opener.h"
#include "display/map_menu.h"
#include "display/picture_box.h"
#include "form_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

class ShiftLogOpenerTest : public FormFixture
{
};

TEST_F(ShiftLogOpenerTest, TheMapMenuAndCtrlLOpenTheShiftLogBesideTheMainWindow)
{
    const QSize formSize = form->size();
    UnitNames names;
    ShiftLogOpener opener(*form, folder.path(), wavePlatform, names);

    const QList<QAction *> entries = form->mapMenu().menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Shift log…"));
    EXPECT_EQ(entries[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(form->controls().Picture3->contextMenuPolicy(), Qt::CustomContextMenu);

    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_FALSE(opener.window().isVisible());
    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(opener.window().isVisible());
    EXPECT_EQ(opener.window().windowTitle(), QStringLiteral("Kestrovin — Shift log"));
    EXPECT_GE(opener.window().x(), form->frameGeometry().right());
    EXPECT_EQ(form->size(), formSize);

    // Another capability's entry joins the same menu, after the shift log's.
    form->mapMenu().addEntry(QStringLiteral("Alerts…"), [] {});
    EXPECT_EQ(form->mapMenu().menu()->actions().size(), 2);
    EXPECT_EQ(form->mapMenu().menu()->actions()[1]->text(), QStringLiteral("Alerts…"));

    opener.window().close();
    entries[0]->trigger();
    EXPECT_TRUE(opener.window().isVisible());
}

} // namespace
