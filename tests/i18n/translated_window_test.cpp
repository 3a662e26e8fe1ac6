#include "app/translations.h"
#include "display/keyboard_shortcuts.h"
#include "display/picture_box.h"
#include "display/shape_box.h"
#include "display/unit_tooltip.h"
#include "form_fixture.h"
#include "i18n_checks.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <set>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

// Texts that read the same in every language the viewer speaks: the unit of the delay, the
// empty read-out, the server's name, and "Server", which Dutch and German use as it is.
const std::set<QString> kSameInEveryLanguage = {QStringLiteral("ms"), QStringLiteral("---"),
                                                QStringLiteral("ruzarozevarev"),
                                                QStringLiteral("Server:")};

// Three units on the map; the second has a name in the settings file.
const QByteArrayList kUnits = {unitEntry("5300.00 N", "00530.00 E"),
                               unitEntry("5230.00 N", "00600.00 E"),
                               unitEntry("5215.00 N", "00500.00 E")};

class TranslatedWindowTest : public FormFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        names.set(2, "Ambulance 12");
        unitNames = &names;
        // The English window first: its texts are what must not be left in the translation.
        FormFixture::SetUp();
        showUnits();
        for (const ShownText &shown : shownTexts(form.get()))
            english.insert(shown.text);
        english.insert(form->controls().Text1->toolTip());
        form.reset();

        ASSERT_FALSE(
            installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))).isEmpty());
        createForm();
        form->Form_Load();
        showUnits();
    }

    void TearDown() override
    {
        QToolTip::hideText();
        form.reset();
        removeTranslations(*qApp);
    }

    void showUnits()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        connect();
        deliver({unitList(kUnits), stateFrame(0, 0x4C8000)}); // "In use", "Offline", "RX active"
        form->Winsock1_DataArrival();
    }

    UnitNames names;
    std::set<QString> english;
};

TEST_P(TranslatedWindowTest, LeavesNoEnglishAndCutsNoTextOff)
{
    const std::vector<ShownText> texts = shownTexts(form.get());
    ASSERT_EQ(texts.size(), 11u); // five captions, the legend, the button and the server box
    for (const ShownText &shown : texts) {
        SCOPED_TRACE(shown.widget->metaObject()->className());
        if (!kSameInEveryLanguage.count(shown.text)) {
            EXPECT_FALSE(english.count(shown.text)) << "English left: " << shown.text.toStdString();
        }
        EXPECT_TRUE(fits(shown.widget, shown.text));
    }
    // The legend's captions keep to their column: none runs into the next swatch.
    const FormControls &c = form->controls();
    for (int i : {0, 1})
        EXPECT_LT(c.Label23[i]->geometry().right(), c.Shape1[3]->geometry().left());
    for (int i : {2, 3})
        EXPECT_LT(c.Label23[i]->geometry().right(), c.Picture2->geometry().left());
    EXPECT_GT(c.Label5[1]->geometry().left(), c.Command1->geometry().right());

    // After a click the button's other caption is translated and fits as well.
    form->Command1_Click();
    EXPECT_FALSE(english.count(c.Command1->text()));
    EXPECT_TRUE(fits(c.Command1, c.Command1->text()));
    EXPECT_FALSE(english.count(c.Text1->toolTip())) << c.Text1->toolTip().toStdString();
}

TEST_P(TranslatedWindowTest, TellsTheUnitsInTheLanguage)
{
    details::UnitsOnMap units = form->controls().Picture3->findChild<UnitTooltip *>()->units();
    const QString text = QString::fromStdString(details::tooltipText(units, {1}));
    const bool dutch = QString::fromLatin1(GetParam()).startsWith(QLatin1String("nl"));
    EXPECT_TRUE(text.startsWith(dutch ? QStringLiteral("Eenheid 2 (Ambulance 12): ")
                                      : QStringLiteral("Einheit 2 (Ambulance 12): ")))
        << text.toStdString();
    // East is "O" in both languages.
    EXPECT_TRUE(text.contains(QStringLiteral("\u2032 O"))) << text.toStdString();
}

TEST_P(TranslatedWindowTest, NamesEveryControlAndEveryUnitToAScreenReader)
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    int unnamed = 0;
    walk(window, [&unnamed](QAccessibleInterface *node) {
        if (!isInteractive(node) || node->state().invisible)
            return;
        if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            ++unnamed;
            ADD_FAILURE() << "no name: role " << node->role() << ", "
                          << (node->object() ? node->object()->metaObject()->className() : "");
        }
    });
    EXPECT_EQ(unnamed, 0);

    // The map is a list with one item per unit on it, in the user's language.
    QAccessibleInterface *map = QAccessible::queryAccessibleInterface(form->controls().Picture3);
    ASSERT_EQ(map->role(), QAccessible::List);
    EXPECT_FALSE(map->text(QAccessible::Description).isEmpty());
    ASSERT_EQ(map->childCount(), 3);
    const bool dutch = QString::fromLatin1(GetParam()).startsWith(QLatin1String("nl"));
    const QString unit = dutch ? QStringLiteral("Eenheid") : QStringLiteral("Einheit");
    const QStringList expected = {unit + QStringLiteral(" 1"),
                                  unit + QStringLiteral(" 2 (Ambulance 12)"),
                                  unit + QStringLiteral(" 3")};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *item = map->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), expected[i]);
        EXPECT_EQ(map->indexOfChild(item), i);
        EXPECT_EQ(item->parent(), map);
        // State in the legend's words and the position as the tooltip gives it.
        const QString description = item->text(QAccessible::Description);
        EXPECT_TRUE(description.contains(QStringLiteral("\u00B0"))) << description.toStdString();
        EXPECT_TRUE(map->rect().contains(item->rect())) << i;
        EXPECT_EQ(map->childAt(item->rect().center().x(), item->rect().center().y()), item);
    }
    EXPECT_EQ(map->child(1)->text(QAccessible::Description).section(QLatin1Char(','), 0, 0),
              form->controls().Label23[1]->text()); // unit 2 is "Offline" in the legend's words

    // Disconnecting clears the map: no units are left to read out.
    form->Command1_Click();
    EXPECT_EQ(map->childCount(), 0);
}

TEST_P(TranslatedWindowTest, ListsTheKeyboardShortcutsInTheLanguage)
{
    KeyboardShortcutsDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.windowTitle() == QStringLiteral("Keyboard shortcuts"));
    auto *list = dialog.findChild<QTreeWidget *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), keyboardShortcuts().size());
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        EXPECT_FALSE(list->topLevelItem(row)->text(1).isEmpty());
    const bool german = QString::fromLatin1(GetParam()).startsWith(QLatin1String("de"));
    // The keys are named as the desktop names them: Qt's own German says "Strg".
    if (german) {
        const QList<KeyboardShortcut> shortcuts = keyboardShortcuts();
        const auto ctrlQ = std::find_if(shortcuts.cbegin(), shortcuts.cend(), [](const auto &s) {
            return s.keys.endsWith(QLatin1String("+Q"));
        });
        ASSERT_NE(ctrlQ, shortcuts.cend());
        EXPECT_TRUE(ctrlQ->keys.startsWith(QStringLiteral("Strg"))) << ctrlQ->keys.toStdString();
    }
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&dialog);
    walk(root, [](QAccessibleInterface *node) {
        if (isInteractive(node) && !node->state().invisible) {
            EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << node->role();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowTest, ::testing::Values("nl_NL", "de_DE"),
                         [](const auto &info) { return std::string(info.param).substr(0, 2); });

} // namespace
