#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace tavrik {

class LanguageRecognizer;

// Small language and text helpers shared by the translator, the live
// translation panel and the meetings window. No state.

// True when the recogniser is at least 80% sure the text is written in
// `code`, compared exactly ("zh" is not "zh-Hant"). Any thread.
bool languageMatches(LanguageRecognizer& recognizer, QStringView code, QStringView text);

struct NumberedLine {
    std::int64_t number = 0;
    QString text;

    bool operator==(const NumberedLine&) const = default;
};

// A model's "number | text" reply, line by line in reply order. Lines without
// a bar, with a number that is not a whole signed 64-bit decimal or with no
// text are skipped; the caller decides what a number means. A carriage return
// before a line feed is dropped, so a CRLF reply keeps its lines. Any thread.
QList<NumberedLine> parseNumberedLines(QStringView text);

// The user's preferred language codes, then "en", "tr", "de", "es", "fr",
// each code once at its first place. Main thread, like the menus that list them.
QStringList preferredLanguageCodes(LanguageRecognizer& recognizer);

// How the windows name a language code ("de" → "German", "pt-BR" →
// "Portuguese"), each word capitalised; the code itself when it names no
// language. Qt names languages in English only, like the windows' texts.
QString languageDisplayName(const QString& code);

} // namespace tavrik
