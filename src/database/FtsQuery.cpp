// Turning typed words and questions into FTS5 MATCH expressions. Every term is
// rendered as a double-quoted phrase, so nothing the user types can reach FTS5 as
// query syntax (NEAR, column filters, operators); an expression that finds nothing
// to search for is no expression, and its search returns nothing without a read.

#include "database/FtsQuery.h"

#include "common/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kMinimumAnyTermLength = 3;

// Code point at `i` and the UTF-16 units it takes; a lone surrogate stands for itself.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype& units)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    units = 1;
    return c.unicode();
}

bool isLetterOrDigit(char32_t cp)
{
    return QChar::isLetterOrNumber(cp);
}

bool hasLetterOrDigit(QStringView text)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (isLetterOrDigit(codePointAt(text, i, units)))
            return true;
    }
    return false;
}

bool codePointLess(const QString& a, const QString& b)
{
    // In UTF-16 order the supplementary planes (surrogates) sort before
    // U+E000..U+FFFF; UTF-8 byte order is code point order.
    return a.toUtf8() < b.toUtf8();
}

QString phrase(const QString& term)
{
    return QLatin1Char('"') + term + QLatin1Char('"');
}

} // namespace

QList<QStringView> wordTokens(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = -1;
    qsizetype units = 0;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t cp = codePointAt(text, i, units);
        // A combining mark continues the run it follows, so a letter written with a
        // separate accent, or an Indic vowel sign, stays inside its word.
        const bool inWord = isLetterOrDigit(cp) || (start >= 0 && QChar::isMark(cp));
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            pieces.append(text.sliced(start, i - start));
            start = -1;
        }
    }
    if (start >= 0)
        pieces.append(text.sliced(start));
    return pieces;
}

const QSet<QString>& stopWords()
{
    // Question and filler words of English and Turkish. Built on first use; a
    // function-local static is initialised once even when threads race for it.
    static const QSet<QString> words = {
        u"what"_s, u"which"_s,  u"when"_s,  u"where"_s, u"who"_s,   u"how"_s,   u"did"_s,  u"does"_s,  u"do"_s,   u"the"_s,
        u"was"_s,  u"were"_s,   u"is"_s,    u"are"_s,   u"and"_s,   u"for"_s,   u"with"_s, u"about"_s, u"that"_s, u"this"_s,
        u"show"_s, u"showed"_s, u"tell"_s,  u"me"_s,    u"our"_s,   u"we"_s,    u"you"_s,  u"of"_s,    u"to"_s,   u"in"_s,
        u"on"_s,   u"ne"_s,     u"neydi"_s, u"nedir"_s, u"hangi"_s, u"nasıl"_s, u"kim"_s,  u"ile"_s,   u"ve"_s,   u"bir"_s,
        u"bu"_s,   u"şu"_s,     u"mi"_s,    u"mı"_s,    u"mu"_s,    u"mü"_s,    u"için"_s,
    };
    return words;
}

QStringList FtsQuery::tokenize(const QString& text)
{
    QStringList tokens;
    if (text.isEmpty())
        return tokens;
    QString current;
    bool quoted = false;
    // Walks user-perceived characters: a quote carrying a combining mark is an
    // ordinary character, and a space carrying one is still a separator (its
    // first scalar decides), dropped whole with its mark.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        // A control character (NUL above all) never reaches the full-text
        // syntax, where it would end the text early: it separates like a space.
        const bool control = character.front().category() == QChar::Other_Control;
        if (character == u"\"") {
            quoted = !quoted;
            current.append(character);
        } else if (quoted && control) {
            current.append(u' ');
        } else if (!quoted && (control || isWhiteSpace(character.front().unicode()))) {
            // Every white-space scalar lies in the BMP, so the first unit tells.
            if (!current.isEmpty()) {
                tokens.append(current);
                current.clear();
            }
        } else {
            current.append(character);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength)
{
    struct Term {
        QString text;
        bool quoted;
    };
    QList<Term> terms;
    for (const QString& token : FtsQuery::tokenize(text)) {
        // An opening quote alone still marks a phrase: the user is typing one.
        const bool quoted = token.startsWith(u'"') && token.size() > 1;
        QString term = token;
        term.remove(u'"');
        term = trimmedSpacesAndTabs(term).toString();
        if (hasLetterOrDigit(term))
            terms.append({term, quoted});
    }
    if (terms.isEmpty())
        return std::nullopt;

    QStringList phrases;
    phrases.reserve(terms.size());
    for (const Term& term : terms)
        phrases.append(phrase(term.text));
    // Results appear while the last word is still being typed.
    const Term& last = terms.constLast();
    if (!last.quoted && graphemeCount(last.text) >= minimumPrefixLength)
        phrases.last().append(u'*');
    return phrases.join(u' ');
}

std::optional<QString> ftsAnyTermQuery(const QString& text)
{
    const QSet<QString>& stop = stopWords();
    QStringList words;
    for (const QStringView piece : wordTokens(text)) {
        // Default Unicode lower-casing, no locale: an upper-case NASIL becomes
        // "nasil", which is not the stop word "nasıl".
        const QString word = piece.toString().toLower();
        if (graphemeCount(word) < kMinimumAnyTermLength || stop.contains(word))
            continue;
        words.append(word);
    }
    if (words.isEmpty())
        return std::nullopt;

    // Sorted, so the same question in another word order gives the same expression.
    std::sort(words.begin(), words.end(), codePointLess);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    QStringList phrases;
    phrases.reserve(words.size());
    for (const QString& word : words)
        phrases.append(phrase(word));
    return phrases.join(u" OR "_s);
}

QString captureMatchExpression(const QString& expression, const std::optional<QString>& bundleID, const QStringList& titleTerms)
{
    // Each restriction goes in front, so the last title term ends up first.
    QString match = u'(' + expression + u')';
    if (bundleID) {
        // The identifier's words in a row: com.apple.Safari is the phrase
        // "com apple safari". An identifier without words gives an empty phrase,
        // which matches nothing.
        QStringList pieces;
        for (const QStringView piece : wordTokens(*bundleID))
            pieces.append(piece.toString().toLower());
        match = u"bundleID : \""_s + pieces.join(u' ') + u"\" AND "_s + match;
    }
    for (QString term : titleTerms) {
        term.remove(u'"');
        if (!term.isEmpty())
            match = u"windowTitle : \""_s + term + u"\"* AND "_s + match;
    }
    return match;
}

} // namespace tavrik
