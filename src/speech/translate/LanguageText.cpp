#include "speech/translate/LanguageText.h"

#include "platform/language/LanguageRecognizer.h"

#include <QLocale>

#include <optional>

namespace tavrik {

namespace {

constexpr double kMatchConfidence = 0.8;

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedHorizontal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// An optional sign and ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(QStringView text)
{
    qsizetype digitsFrom = (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) ? 1 : 0;
    if (digitsFrom == text.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace

bool languageMatches(LanguageRecognizer& recognizer, QStringView code, QStringView text)
{
    if (text.isEmpty())
        return false;
    const std::optional<LanguageHypothesis> hypothesis = recognizer.dominantLanguage(text);
    return hypothesis && hypothesis->probability >= kMatchConfidence && hypothesis->code == code;
}

QList<NumberedLine> parseNumberedLines(QStringView text)
{
    QList<NumberedLine> result;
    for (QStringView line : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Split once at a bar; empty fields do not count, so leading bars are skipped.
        QList<QStringView> fields;
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size() && fields.isEmpty(); ++i) {
            if (line[i] != u'|')
                continue;
            if (i > start)
                fields.append(line.sliced(start, i - start));
            start = i + 1;
        }
        if (start < line.size())
            fields.append(line.sliced(start));
        if (fields.size() != 2)
            continue;
        const std::optional<std::int64_t> number = wholeNumber(trimmedHorizontal(fields[0]));
        if (!number)
            continue;
        const QStringView body = trimmedHorizontal(fields[1]);
        if (body.isEmpty())
            continue;
        result.append({*number, body.toString()});
    }
    return result;
}

QStringList preferredLanguageCodes(LanguageRecognizer& recognizer)
{
    QStringList codes;
    for (const QString& identifier : recognizer.preferredLanguages()) {
        const QLocale::Language language = QLocale(identifier).language();
        const QString code = (language == QLocale::AnyLanguage || language == QLocale::C) ? QString() : QLocale::languageToCode(language);
        codes.append(code.isEmpty() ? QStringLiteral("en") : code);
    }
    codes << QStringLiteral("en") << QStringLiteral("tr") << QStringLiteral("de") << QStringLiteral("es") << QStringLiteral("fr");
    codes.removeDuplicates();
    return codes;
}

QString languageDisplayName(const QString& code)
{
    if (code.isEmpty())
        return code;
    QLocale::Language language = QLocale(code).language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        language = QLocale::codeToLanguage(code);
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return code;
    const QString name = QLocale::languageToString(language);
    if (name.isEmpty())
        return code;
    QString shown;
    bool wordStart = true;
    for (const QChar c : name) {
        if (c.isSpace() || c == u'-' || c == u'(') {
            wordStart = true;
            shown += c;
        } else {
            shown += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        }
    }
    return shown;
}

} // namespace tavrik
