#include "app/translations.h"

#include "base/ui_text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kestrovin {
namespace {

// Where the build puts the viewer's compiled translations (kestrovin_nl.qm, ...).
constexpr const char *kViewerTranslations = ":/i18n";

std::string translateWithQt(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source).toStdString();
}

} // namespace

QString installTranslations(QCoreApplication &application, const QLocale &locale)
{
    auto *viewer = new QTranslator(&application);
    if (!viewer->load(locale, QStringLiteral("kestrovin"), QStringLiteral("_"),
                      QString::fromLatin1(kViewerTranslations))) {
        delete viewer;
        return {};
    }
    // Qt's own texts (the command line parser's errors, standard buttons) where Debian's
    // translations are installed; the viewer's own are complete without them.
    auto *qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QCoreApplication::installTranslator(viewer);
    ui::setTranslator(&translateWithQt);
    return viewer->language().section(QLatin1Char('_'), 0, 0);
}

void removeTranslations(QCoreApplication &application)
{
    ui::setTranslator(nullptr);
    for (QTranslator *translator :
         application.findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace kestrovin
