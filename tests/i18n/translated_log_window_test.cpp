// The shift log and replay windows in Dutch and German: no English left, no text cut off, dates
// and durations in the locale's form, and a name for every control a screen reader reaches.
#include "app/translations.h"
#include "fake_wave_platform.h"
#include "i18n_checks.h"
#include "log_window_fixture.h"
#include "replay/replay_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>

using namespace kestrovin;
using namespace kestrovin::test;
using logview::ShiftLogWindow;
using logview::TransmissionModel;

namespace {

// Texts that read the same in English, Dutch and German.
const std::set<QString> kSameInEveryLanguage = {
    QStringLiteral("Status"), QStringLiteral("Position"), QStringLiteral(" s"),
    QStringLiteral("Kestrovin"), QStringLiteral("Pause")};

// Speeds such as "4×" read alike everywhere.
bool hasWords(const QString &text)
{
    // True when any character is a letter, so "4×" and purely numeric read-outs count as having no
    // words.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// The fixture supplies the shift log the window shows; this class adds the locale parameter and
// owns the window.
class TranslatedLogWindowTest : public LogWindowFixture,
                                public ::testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        // The window goes before the translators are removed.
        window.reset();
        removeTranslations(*qApp);
        // The default locale goes back to C, so later cases do not format dates and durations in
        // Dutch or German.
        QLocale::setDefault(QLocale::c());
    }

    // Everything the window shows as text: captions, placeholders, choices, the list's
    // headers, and the times and durations of its rows.
    std::vector<ShownText> texts()
    {
        // Placeholders, combo-box choices and model headers are not captions, so they are gathered
        // from their own properties.
        std::vector<ShownText> all = shownTexts(window.get());
        all.push_back({window.get(), window->windowTitle()});
        for (auto *edit : window->findChildren<QLineEdit *>())
            all.push_back({edit, edit->placeholderText()});
        for (auto *box : window->findChildren<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i)
                all.push_back({box, box->itemText(i)});
        }
        TransmissionModel &model = window->model();
        for (int column = 0; column < model.columnCount(); ++column)
            all.push_back({window->table(), model.headerData(column, Qt::Horizontal).toString()});
        // Row 0's time and duration are formatted by the model, so they show whether dates and
        // durations follow the locale.
        for (int column : {int(TransmissionModel::Time), int(TransmissionModel::Duration)})
            all.push_back({window->table(), model.index(0, column).data().toString()});
        // Blank texts are dropped so an empty placeholder is not reported as English left.
        std::erase_if(all, [](const ShownText &t) { return t.text.trimmed().isEmpty(); });
        return all;
    }

    void open()
    {
        // The window is built on the fixture's services, which are bound to the fake platform.
        window = std::make_unique<ShiftLogWindow>(services(platform));
        window->showAndRaise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Three rows confirm the fixture's log was read; row 0, used by texts(), therefore exists.
        ASSERT_EQ(window->model().rowCount(), 3);
    }

    FakeWavePlatform platform;
    std::unique_ptr<ShiftLogWindow> window;
};

TEST_P(TranslatedLogWindowTest, LeavesNoEnglishAndCutsNoTextOff)
{
    open();
    std::set<QString> english;
    for (const ShownText &shown : texts())
        english.insert(shown.text);
    window.reset();

    // The same locale drives both the translators and the default QLocale; without setDefault,
    // times would keep their English form and be reported as English left.
    const QLocale locale(QString::fromLatin1(GetParam()));
    ASSERT_FALSE(installTranslations(*qApp, locale).isEmpty());
    QLocale::setDefault(locale); // what the desktop's locale gives the viewer
    open();
    for (const ShownText &shown : texts()) {
        // The object name in the trace tells which widget still shows English.
        SCOPED_TRACE(shown.widget->objectName().toStdString());
        if (!kSameInEveryLanguage.count(shown.text)) {
            EXPECT_FALSE(english.count(shown.text)) << "English left: " << shown.text.toStdString();
        }
    }
    for (const ShownText &shown : shownTexts(window.get())) {
        // Only labels and buttons are checked for fit here; the combo boxes and the time column
        // are checked separately below.
        if (qobject_cast<QLabel *>(shown.widget) || qobject_cast<QAbstractButton *>(shown.widget)) {
            EXPECT_TRUE(fits(shown.widget, shown.text));
        }
    }
    // A combo box narrower than its size hint would cut off its longest translated choice.
    for (auto *box : window->findChildren<QComboBox *>())
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->currentText().toStdString();
    // The list's time column is wide enough for the locale's date and time.
    const QString time = window->model().index(0, TransmissionModel::Time).data().toString();
    // The longest localised date and time in row 0 must fit the Time section, e.g. a 140 px date
    // fails in a 120 px column.
    EXPECT_LE(QFontMetrics(window->table()->font()).horizontalAdvance(time),
              window->table()->horizontalHeader()->sectionSize(TransmissionModel::Time));
}

TEST_P(TranslatedLogWindowTest, NamesEveryControlToAScreenReader)
{
    // Only translations are installed here; names, not date formats, are under test.
    const QLocale locale(QString::fromLatin1(GetParam()));
    ASSERT_FALSE(installTranslations(*qApp, locale).isEmpty());
    open();
    // Invisible and non-interactive nodes are skipped; a failure reports the role and the object
    // name.
    walk(QAccessible::queryAccessibleInterface(window.get()), [](QAccessibleInterface *node) {
        if (!isInteractive(node) || node->state().invisible)
            return;
        // The list's cells are named by their text; the rest by the window.
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << "role " << node->role() << " "
            << (node->object() ? node->object()->objectName().toStdString() : std::string());
    });
}

// The replay of the same shift log, paused in the second transmission.
class TranslatedReplayWindowTest : public LogWindowFixture,
                                   public ::testing::WithParamInterface<const char *>
{
protected:
    // The replay window is torn down in the same order as the log window, including the reset of
    // the default locale.
    void TearDown() override
    {
        window.reset();
        removeTranslations(*qApp);
        QLocale::setDefault(QLocale::c());
    }

    void open()
    {
        // startTimers is false so playback never advances on its own, and the position stays where
        // showAt puts it.
        ReplayServices services;
        services.recordingsFolder = folder();
        services.clock = &clock;
        services.startTimers = false;
        window = std::make_unique<ReplayWindow>(services);
        QString error;
        // A failed reload reports its reason through the error text.
        ASSERT_TRUE(window->reload(error)) << error.toStdString();
        // kT0 + kB places the playhead; the class comment says this falls in the second
        // transmission.
        window->showAt(kT0 + kB);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The captions, the speeds, the menu and the time at the playhead, playing and paused.
    std::vector<ShownText> texts()
    {
        std::vector<ShownText> all = shownTexts(window.get());
        all.push_back({window.get(), window->windowTitle()});
        for (auto *box : window->findChildren<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i)
                all.push_back({box, box->itemText(i)});
        }
        for (auto *menu : window->findChildren<QMenu *>()) {
            all.push_back({menu, menu->title()});
            for (QAction *action : menu->actions())
                all.push_back({menu, action->text()});
        }
        // Playback is toggled on to read the buttons' playing captions, then toggled off, so the
        // window returns to paused for the checks that follow.
        window->togglePlay();
        for (auto *button : window->findChildren<QPushButton *>())
            all.push_back({button, button->text()});
        window->togglePlay();
        // Unlike the other windows, only texts with letters are kept, so speeds and numeric times
        // are not compared between languages.
        std::erase_if(all, [](const ShownText &t) { return !hasWords(t.text); });
        return all;
    }

    std::unique_ptr<ReplayWindow> window;
};

// Like the log window test, the translated pass runs under both the translators and the default
// locale.
TEST_P(TranslatedReplayWindowTest, LeavesNoEnglishAndCutsNoTextOff)
{
    open();
    std::set<QString> english;
    for (const ShownText &shown : texts())
        english.insert(shown.text);
    window.reset();

    const QLocale locale(QString::fromLatin1(GetParam()));
    ASSERT_FALSE(installTranslations(*qApp, locale).isEmpty());
    QLocale::setDefault(locale);
    open();
    for (const ShownText &shown : texts()) {
        if (!kSameInEveryLanguage.count(shown.text)) {
            EXPECT_FALSE(english.count(shown.text)) << "English left: " << shown.text.toStdString();
        }
    }
    // Both captions of the play button fit it, and so does the long date at the playhead.
    for (bool playing : {false, true}) {
        // Each state's captions are checked after setPlaying, since the button shows a different
        // caption when playing.
        window->setPlaying(playing);
        for (const ShownText &shown : shownTexts(window.get())) {
            EXPECT_TRUE(fits(shown.widget, shown.text));
        }
    }
    // Combo boxes must be at least as wide as their size hint in the translated language.
    for (auto *box : window->findChildren<QComboBox *>())
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->currentText().toStdString();
}

TEST_P(TranslatedReplayWindowTest, NamesEveryControlToAScreenReader)
{
    ASSERT_FALSE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))).isEmpty());
    open();
    // The replay window's controls must each have a non-blank name once translated.
    walk(QAccessible::queryAccessibleInterface(window.get()), [](QAccessibleInterface *node) {
        if (!isInteractive(node) || node->state().invisible)
            return;
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << "role " << node->role() << " "
            << (node->object() ? node->object()->metaObject()->className() : "");
    });
}

// Both suites run for nl_NL and de_DE and are named "nl" and "de".
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedReplayWindowTest, ::testing::Values("nl_NL", "de_DE"),
                         [](const auto &info) { return std::string(info.param).substr(0, 2); });

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedLogWindowTest, ::testing::Values("nl_NL", "de_DE"),
                         [](const auto &info) { return std::string(info.param).substr(0, 2); });

} // namespace
