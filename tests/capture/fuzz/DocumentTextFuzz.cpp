// Feeds arbitrary bytes to what makes a document's text once it is read: the
// first byte picks the markup stripper, the Office and OpenDocument XML
// reader, the RTF reader or the redactor's key-block searches, which every
// document's text meets next; the rest is the input. No reader may give more
// text than it was given, and on short inputs the stripper and the searches
// find exactly what the patterns they replaced found. A slow input counts as
// a hang (-timeout).
#include "capture/DocumentText.h"
#include "capture/Redactor.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

using namespace tavrik::DocumentReaders;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The patterns the stripper's plain searches stand for, then the entities.
QString strippedByPatterns(QString text)
{
    static const QRegularExpression scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    text.replace(scripts, QStringLiteral(" "));
    text.replace(tags, QStringLiteral(" "));
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    };
    for (const auto& [entity, replacement] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(replacement));
    return text;
}

void markup(const QString& text)
{
    const QString stripped = stripMarkup(text);
    check(stripped.size() <= text.size());
    // The patterns backtrack; 2,000 characters keep them quick.
    if (text.size() <= 2000)
        check(stripped == strippedByPatterns(text));
}

// Each rule that searches without its pattern, against the pattern.
void keyBlocks(const QString& text)
{
    for (const tavrik::Redactor::Rule& rule : tavrik::Redactor::standard().rules()) {
        if (!rule.scan)
            continue;
        qsizetype from = 0;
        for (auto it = rule.regex.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto span = rule.scan(text, from);
            check(span && span->start == m.capturedStart() && span->length == m.capturedLength());
            from = span->start + span->length;
        }
        check(!rule.scan(text, from));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        markup(QString::fromUtf8(input));
        break;
    case 1: {
        const QString xml = QString::fromUtf8(input);
        check(officeXMLText(xml).size() <= xml.size());
        break;
    }
    case 2:
        check(rtfToText(input).size() <= input.size());
        break;
    default:
        if (input.size() <= 2000)
            keyBlocks(QString::fromUtf8(input));
        break;
    }
    return 0;
}
