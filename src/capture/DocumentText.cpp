#include "capture/DocumentText.h"

#include <QSet>
#include <QStringDecoder>

#include <cctype>
#include <iterator>
#include <vector>

namespace tavrik::DocumentReaders {

namespace {

QString replaceEntities(QString text)
{
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    };
    for (const auto& [entity, replacement] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(replacement));
    return text;
}

// Script and style elements as "<(script|style)[^>]*>[\s\S]*?</\1>" (case
// folded) finds them, by plain searches: that pattern retries the rest of the
// text for every opening tag that is never closed, so a page of unclosed
// "<script>" tags took hours. An opening tag without a '>' after it, or a name
// whose closing tag no longer follows, can have no later match either.
QString withoutScriptsAndStyles(const QString& text)
{
    static constexpr QLatin1StringView kNames[] = {QLatin1StringView("script"), QLatin1StringView("style")};
    const QStringView view(text);
    QString out;
    qsizetype copied = 0; // text before this is in `out` or replaced
    bool unclosed[std::size(kNames)] = {};
    for (qsizetype i = view.indexOf(u'<'); i >= 0; i = view.indexOf(u'<', i + 1)) {
        std::size_t k = 0;
        while (k < std::size(kNames) && !view.sliced(i + 1).startsWith(kNames[k], Qt::CaseInsensitive))
            ++k;
        if (k == std::size(kNames) || unclosed[k])
            continue;
        const qsizetype openEnd = view.indexOf(u'>', i + 1 + kNames[k].size());
        if (openEnd < 0)
            break;
        const QString close = QLatin1StringView("</") + kNames[k] + u'>';
        const qsizetype closeStart = view.indexOf(close, openEnd + 1, Qt::CaseInsensitive);
        if (closeStart < 0) {
            unclosed[k] = true;
            continue;
        }
        out += view.sliced(copied, i - copied);
        out += u' ';
        copied = closeStart + close.size();
        i = copied - 1;
    }
    if (copied == 0)
        return text;
    out += view.sliced(copied);
    return out;
}

// Tags as "<[^>]+>" finds them: from a '<' to the first '>' after it, "<>"
// excepted. Once no '>' follows, no later tag can end either.
QString withoutTags(const QString& text)
{
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = view.indexOf(u'<'); i >= 0;) {
        const qsizetype close = view.indexOf(u'>', i + 1);
        if (close < 0)
            break;
        if (close > i + 1) {
            out += view.sliced(copied, i - copied);
            out += u' ';
            copied = close + 1;
        }
        i = view.indexOf(u'<', close);
    }
    if (copied == 0)
        return text;
    out += view.sliced(copied);
    return out;
}

} // namespace

QString stripMarkup(QString text)
{
    return replaceEntities(withoutTags(withoutScriptsAndStyles(text)));
}

QString officeXMLText(QString text)
{
    // Paragraph ends of slides, shared strings, Word and OpenDocument text.
    for (const char* end : {"</a:p>", "</si>", "</w:p>", "</text:p>", "</text:h>"})
        text.replace(QLatin1String(end), QStringLiteral("\n"));
    for (const char* tab : {"<w:tab/>", "<text:tab/>"})
        text.replace(QLatin1String(tab), QStringLiteral("\t"));
    return stripMarkup(std::move(text));
}

QString rtfToText(const QByteArray& rtf)
{
    // A small RTF reader: text of the body, \par and \line as line feeds,
    // \tab, \'hh in the document's ANSI code page, \uN with its fallback
    // characters skipped (\ucN), and the destinations that hold no body text
    // (font and colour tables, style sheets, document info, pictures, fields'
    // instructions and anything marked \*) left out.
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;
    };
    static const QSet<QByteArray> kSkipped{"fonttbl",      "colortbl",  "stylesheet", "info",
                                           "pict",         "object",    "fldinst",    "header",
                                           "footer",       "xmlnstbl",  "listtable",  "listoverridetable",
                                           "rsidtbl",      "generator", "themedata",  "colorschememapping",
                                           "latentstyles", "datastore", "pgdsctbl"};
    QByteArray codec = "windows-1252";
    std::vector<Group> stack{Group{}};
    // Groups nested deeper than any document goes share one skipped group,
    // so a file of nothing but "{" costs no memory per brace.
    constexpr std::size_t kMaxGroupDepth = 1000;
    std::size_t tooDeep = 0;
    QString out;
    QByteArray pendingBytes; // \'hh bytes of one run, decoded together (multi-byte code pages)
    int skipChars = 0; // fallback characters still to skip after \uN
    const auto flushBytes = [&] {
        if (pendingBytes.isEmpty())
            return;
        QStringDecoder decoder(codec.constData());
        out += decoder.isValid() ? decoder.decode(pendingBytes) : QString::fromLatin1(pendingBytes);
        pendingBytes.clear();
    };
    const auto put = [&](const QString& s) {
        flushBytes();
        if (!stack.back().skip)
            out += s;
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            flushBytes();
            if (tooDeep > 0 || stack.size() > kMaxGroupDepth) {
                if (tooDeep++ == 0) {
                    stack.push_back(stack.back());
                    stack.back().skip = true;
                }
                continue;
            }
            stack.push_back(stack.back());
            if (i + 2 < n && rtf[i + 1] == '\\' && rtf[i + 2] == '*')
                stack.back().skip = true;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (tooDeep > 0) {
                if (--tooDeep == 0)
                    stack.pop_back();
                continue;
            }
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            if (!stack.back().skip) {
                flushBytes();
                out += QChar::fromLatin1(c);
            }
            continue;
        }
        // A control word or symbol.
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            ++i;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            put(QString(QChar::fromLatin1(next)));
            continue;
        }
        if (next == '\'') {
            if (i + 3 < n) {
                bool ok = false;
                const int byte = rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 3;
                if (skipChars > 0) {
                    --skipChars;
                    continue;
                }
                if (ok && !stack.back().skip)
                    pendingBytes.append(char(byte));
            } else {
                i = n;
            }
            continue;
        }
        if (next == '~') {
            ++i;
            put(QStringLiteral("\u00A0"));
            continue;
        }
        if (next == '-' || next == '_' || next == '*') {
            ++i;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
            ++k;
            while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                ++k;
        }
        const bool hasParameter = k > j;
        const int parameter = hasParameter ? rtf.mid(j, k - j).toInt() : 0;
        if (k < n && rtf[k] == ' ')
            ++k; // the delimiting space belongs to the control word
        i = k - 1;

        if (kSkipped.contains(word)) {
            stack.back().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            put(QStringLiteral("\n"));
        } else if (word == "tab" || word == "cell") {
            put(QStringLiteral("\t"));
        } else if (word == "ansicpg" && hasParameter) {
            codec = "windows-" + QByteArray::number(parameter);
        } else if (word == "uc" && hasParameter) {
            stack.back().unicodeSkip = parameter;
        } else if (word == "u" && hasParameter) {
            const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            put(QString(QChar(unit)));
            skipChars = stack.back().unicodeSkip;
        } else if (word == "emdash") {
            put(QStringLiteral("\u2014"));
        } else if (word == "endash") {
            put(QStringLiteral("\u2013"));
        } else if (word == "bullet") {
            put(QStringLiteral("\u2022"));
        } else if (word == "lquote" || word == "rquote") {
            put(QStringLiteral("'"));
        } else if (word == "ldblquote" || word == "rdblquote") {
            put(QStringLiteral("\""));
        }
    }
    flushBytes();
    return out;
}

} // namespace tavrik::DocumentReaders
