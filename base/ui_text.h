#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Texts the user reads, written in English by the Qt-free units and shown in the desktop's
// language once the application has installed a translator. lupdate collects every
// ui::translate(context, source) call as it does Qt's own translate().
namespace kestrovin::ui {

// Returns the translation of `source` in `context` (UTF-8), or an empty string for none.
using Translator = std::string (*)(const char *context, const char *source);

// Installs the translator for every thread; null restores English.
void setTranslator(Translator translator);

// `source` in the user's language; `source` itself without a translator or a translation.
std::string translate(const char *context, const char *source);

// `text` with %1 ... %9 replaced by the arguments in one pass, so that an argument's own "%2"
// (a file name, say) is left alone. A marker without an argument stays as it is.
std::string arg(std::string_view text, std::initializer_list<std::string_view> args);

} // namespace kestrovin::ui
