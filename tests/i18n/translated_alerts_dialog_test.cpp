// The Alerts dialog and the alerts' own words in Dutch and German: no English left, no text cut
// off, and a name for every control a screen reader reaches.
#include "alerts/alert_text.h"
#include "alerts/alerts_dialog.h"
#include "app/translations.h"
#include "i18n_checks.h"

#include <QApplication>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrovin;
using namespace kestrovin::test;
using alerts::AlertsDialog;

namespace {

// Texts that read the same in English, Dutch and German.
const std::set<QString> kSameInEveryLanguage = {QStringLiteral(" s"), QStringLiteral(" min"),
                                                QStringLiteral("OK")};

// Each case opens the dialog itself, so one case can read the English texts first and then reopen
// the dialog translated.
class TranslatedAlertsDialogTest : public ::testing::TestWithParam<const char *>
{
protected:
    void TearDown() override
    {
        // The dialog is destroyed before the translators are removed, so the next case starts from
        // an English application.
        dialog.reset();
        removeTranslations(*qApp);
    }

    void open()
    {
        // Only unit 7 is named, and the settings path lies inside the temporary folder, so each
        // case gets its own settings file.
        UnitNames names;
        names.set(7, "Ambulance 12");
        dialog = std::make_unique<AlertsDialog>(folder.filePath(QStringLiteral("kestrovin.conf")),
                                                names);
        dialog->show();
        // Waiting for exposure gives the widgets their real sizes, which the fit checks rely on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // The captions, the title, the spin boxes' units and "off", the list's headers and units,
    // and the words of an alert about a unit and of the summary of held-back alerts.
    std::vector<ShownText> texts()
    {
        // Beyond what shownTexts finds, the remaining texts are read from the properties that hold
        // them.
        std::vector<ShownText> all = shownTexts(dialog.get());
        all.push_back({dialog.get(), dialog->windowTitle()});
        for (auto *spin : dialog->findChildren<QSpinBox *>()) {
            all.push_back({spin, spin->suffix()});
            all.push_back({spin, spin->specialValueText()});
        }
        auto *table = dialog->findChild<QTableWidget *>();
        for (int column = 0; column < table->columnCount(); ++column)
            all.push_back({table, table->horizontalHeaderItem(column)->text()});
        all.push_back({table, table->item(0, 0)->text()});
        alerts::UnitFacts facts;
        alerts::AlertSettings settings;
        // A GPS-lost threshold of 90 s is set before the GPS-lost alert's words are built.
        settings.gpsLostAfterS = 90;
        // The first two alerts concern unit index 2 and LinkLost concerns no unit; both the
        // summary and the body of each are kept.
        for (const alerts::Alert &alert :
             {alerts::Alert{alerts::AlertKind::Offline, 2, 0},
              alerts::Alert{alerts::AlertKind::GpsLost, 2, 0},
              alerts::Alert{alerts::AlertKind::LinkLost, alerts::kNoUnit, 0}}) {
            const alerts::AlertText text = alerts::alertText(alert, facts, settings, "");
            all.push_back({dialog.get(), QString::fromStdString(text.summary)});
            all.push_back({dialog.get(), QString::fromStdString(text.body)});
        }
        // Counts 1 and 5 build the summary of held-back alerts for one alert and for several.
        for (int count : {1, 5})
            all.push_back(
                {dialog.get(), QString::fromStdString(alerts::summaryText(count, "").summary)});
        // Blank texts, such as an unset suffix, are dropped; an empty string would otherwise be
        // found in both passes and reported as English left.
        std::erase_if(all, [](const ShownText &t) { return t.text.trimmed().isEmpty(); });
        return all;
    }

    QTemporaryDir folder;
    std::unique_ptr<AlertsDialog> dialog;
};

TEST_P(TranslatedAlertsDialogTest, LeavesNoEnglishAndCutsNoTextOff)
{
    open();
    std::set<QString> english;
    for (const ShownText &shown : texts())
        english.insert(shown.text);
    dialog.reset();

    // Translations are installed only after the English pass, and the case stops here if
    // installTranslations returns an empty result.
    ASSERT_FALSE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))).isEmpty());
    open();
    for (const ShownText &shown : texts()) {
        if (!kSameInEveryLanguage.count(shown.text)) {
            EXPECT_FALSE(english.count(shown.text)) << "English left: " << shown.text.toStdString();
        }
    }
    // Only texts shown on widgets are checked for fit; the alert words have no widget of their
    // own.
    for (const ShownText &shown : shownTexts(dialog.get()))
        EXPECT_TRUE(fits(shown.widget, shown.text));
    // Each header title must fit its section in the header's font, so a 120 px title fails in a
    // 100 px section.
    auto *headers = dialog->findChild<QTableWidget *>()->horizontalHeader();
    for (int column = 0; column < headers->count(); ++column) {
        const QString title = headers->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(QFontMetrics(headers->font()).horizontalAdvance(title),
                  headers->sectionSize(column))
            << title.toStdString();
    }
}

TEST_P(TranslatedAlertsDialogTest, NamesEveryControlToAScreenReader)
{
    ASSERT_FALSE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))).isEmpty());
    open();
    // Non-interactive and invisible nodes are skipped; every other node must have a non-blank
    // name, and a failure reports its role and class.
    walk(QAccessible::queryAccessibleInterface(dialog.get()), [](QAccessibleInterface *node) {
        if (!isInteractive(node) || node->state().invisible)
            return;
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << "role " << node->role() << " "
            << (node->object() ? node->object()->metaObject()->className() : "");
    });
}

// The test names end in the locale's first two letters, "nl" or "de".
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedAlertsDialogTest, ::testing::Values("nl_NL", "de_DE"),
                         [](const auto &info) { return std::string(info.param).substr(0, 2); });

} // namespace
