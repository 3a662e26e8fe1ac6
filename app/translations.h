#pragma once

#include <QString>

class QCoreApplication;
class QLocale;

namespace kestrovin {

// Installs the viewer's own translations and Qt's for the languages of `locale` on
// `application`, and routes the Qt-free units' texts through them. The texts in the code are
// English, so an English or C locale installs nothing. Returns the language whose viewer
// translation was installed ("nl", "de"), empty for none.
QString installTranslations(QCoreApplication &application, const QLocale &locale);

// Takes the translations installTranslations installed away again: English from then on.
void removeTranslations(QCoreApplication &application);

} // namespace kestrovin
