/*
 * Keeps one translator pointer for the whole process in an atomic, so setTranslator and translate
 * may run on different threads without a lock. translate falls back to the English source, and arg
 * expands numbered markers in one left-to-right scan.
 */
#include "base/ui_text.h"

#include <atomic>
#include <vector>

namespace kestrovin::ui {
namespace {

std::atomic<Translator> g_translator{nullptr};

} // namespace

void setTranslator(Translator translator)
{
    g_translator.store(translator);
}

std::string translate(const char *context, const char *source)
{
    // Loaded once, so the pointer that is called is the same one that was tested.
    if (const Translator translator = g_translator.load()) {
        std::string translated = translator(context, source);
        if (!translated.empty())
            return translated;
    }
    return source;
}

std::string arg(std::string_view text, std::initializer_list<std::string_view> args)
{
    const std::vector<std::string_view> values(args);
    std::string result;
    result.reserve(text.size());
    // After a replacement the index moves past the marker, so an inserted value is never scanned
    // again. A trailing '%' sees next as '\0' and is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < values.size()) {
            result += values[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace kestrovin::ui
