// Turning typed words and questions into FTS5 MATCH expressions. Every term is
// rendered as a double-quoted phrase, so nothing the user types can reach FTS5 as
// query syntax (NEAR, column filters, operators); an expression that finds nothing
// to search for is no expression, and its search returns nothing without a read.

#include "database/FtsQuery.h"

#include "common/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <functional>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kMinimumAnyTermLength = 3;
// Misread forms per term, the term's own form included: enough for every
// single misreading of a long word and some double ones.
constexpr qsizetype kMostFormsPerTerm = 16;
// Phrases an expression may hold in all: a long question gets fewer misread
// forms per word, and beyond this many words none.
constexpr qsizetype kMostPhrases = 96;
// A shorter term's misread forms ("l" for "I") would match nearly everything.
constexpr qsizetype kMinimumMisreadLength = 3;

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

char16_t asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u - u'A' + u'a') : u;
}

// A stretch of a term that recognition is known to read as something else.
struct MisreadSite {
    qsizetype at = 0;
    qsizetype length = 0;
    std::array<QStringView, 2> with;
    qsizetype choices = 0;
};

QList<MisreadSite> misreadSites(QStringView term)
{
    // A character with a mark after it is another letter (a decomposed İ or
    // ö), not one of the look-alikes.
    const auto unmarked = [&](qsizetype i) { return i + 1 >= term.size() || !term[i + 1].isMark(); };
    QList<MisreadSite> sites;
    for (qsizetype i = 0; i < term.size(); ++i) {
        if (!unmarked(i))
            continue;
        switch (asciiLower(term[i])) {
        case u'0':
            sites.append({i, 1, {u"o"}, 1});
            break;
        case u'o':
            sites.append({i, 1, {u"0"}, 1});
            break;
        // Capital I and small l are the likelier pair; the digit comes second.
        case u'i':
            sites.append({i, 1, {u"l", u"1"}, 2});
            break;
        case u'l':
            sites.append({i, 1, {u"1", u"i"}, 2});
            break;
        case u'1':
            sites.append({i, 1, {u"l", u"i"}, 2});
            break;
        case u'm':
            sites.append({i, 1, {u"rn"}, 1});
            break;
        case u'r':
            if (i + 1 < term.size() && asciiLower(term[i + 1]) == u'n' && unmarked(i + 1)) {
                sites.append({i, 2, {u"m"}, 1});
                ++i;
            }
            break;
        default:
            break;
        }
    }
    return sites;
}

qsizetype letterOrDigitCount(QStringView text)
{
    qsizetype count = 0;
    qsizetype units = 0;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (isLetterOrDigit(codePointAt(text, i, units)))
            ++count;
    }
    return count;
}

// Forms per term when `terms` terms share the expression's phrases.
qsizetype formsPerTerm(qsizetype terms)
{
    return std::clamp<qsizetype>(kMostPhrases / std::max<qsizetype>(terms, 1), 1, kMostFormsPerTerm);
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

QStringList misreadForms(const QString& term, qsizetype limit)
{
    QStringList forms{term};
    if (limit <= 1 || letterOrDigitCount(term) < kMinimumMisreadLength)
        return forms;
    const QList<MisreadSite> sites = misreadSites(term);
    // Compared as the index compares them: "JiRA" is "JIRA" again.
    QSet<QString> seen{term.toLower()};
    // Every choice of `changes` sites, each with every replacement, in order
    // along the term; one change before two, so the likelier forms come first
    // and a long word stops at the limit instead of growing the query.
    std::vector<std::pair<qsizetype, qsizetype>> chosen; // site, replacement
    std::function<void(qsizetype, qsizetype)> choose = [&](qsizetype firstSite, qsizetype left) {
        if (forms.size() >= limit)
            return;
        if (left == 0) {
            QString form;
            qsizetype from = 0;
            for (const auto& [site, replacement] : chosen) {
                form += QStringView(term).sliced(from, sites[site].at - from);
                form += sites[site].with[std::size_t(replacement)];
                from = sites[site].at + sites[site].length;
            }
            form += QStringView(term).sliced(from);
            if (!seen.contains(form.toLower())) {
                seen.insert(form.toLower());
                forms.append(form);
            }
            return;
        }
        for (qsizetype site = firstSite; site + left <= sites.size(); ++site) {
            for (qsizetype replacement = 0; replacement < sites[site].choices; ++replacement) {
                chosen.emplace_back(site, replacement);
                choose(site + 1, left - 1);
                chosen.pop_back();
            }
        }
    };
    for (qsizetype changes = 1; changes <= sites.size() && forms.size() < limit; ++changes)
        choose(0, changes);
    return forms;
}

std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength, Misreadings misreadings)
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

    // A question typed as such ("what is the budget review about") looks for
    // its meaningful words: its question and filler words would rarely all
    // stand in one moment. Quoted terms stay, and a question of nothing but
    // such words is searched as typed.
    const auto isStopWord = [](const Term& term) {
        const QList<QStringView> words = wordTokens(term.text);
        return !term.quoted && words.size() == 1 && stopWords().contains(words.front().toString().toLower());
    };
    // Results appear while the last word is still being typed.
    bool prefix = !terms.constLast().quoted && graphemeCount(terms.constLast().text) >= minimumPrefixLength;
    if (text.trimmed().endsWith(u'?') || isStopWord(terms.front())) {
        QList<Term> meaningful;
        for (const Term& term : terms) {
            if (!isStopWord(term))
                meaningful.append(term);
        }
        if (!meaningful.isEmpty()) {
            // The word typed last was a finished one when it was a stop word.
            prefix = prefix && !isStopWord(terms.constLast());
            terms = meaningful;
        }
    }

    const qsizetype limit = misreadings == Misreadings::excluded ? 1 : formsPerTerm(terms.size());
    QStringList parts;
    parts.reserve(terms.size());
    bool alternatives = false;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const bool typing = prefix && i == terms.size() - 1;
        // A quoted term is meant as typed.
        const bool forms =
            !terms[i].quoted && (misreadings == Misreadings::included || (misreadings == Misreadings::likely && looksMisreadable(terms[i].text)));
        QStringList phrases;
        for (const QString& form : misreadForms(terms[i].text, forms ? limit : 1)) {
            // Only the word as typed is a prefix while it is typed: its misread
            // forms as prefixes would find "point" for "pol" and "malloc" for "mail".
            const bool stem = typing && phrases.isEmpty();
            phrases.append(phrase(form) + (stem ? u"*"_s : QString()));
        }
        if (phrases.size() == 1) {
            parts.append(phrases.front());
        } else {
            // A phrase cannot hold alternatives, so each form is a phrase of its own.
            alternatives = true;
            parts.append(u'(' + phrases.join(u" OR "_s) + u')');
        }
    }
    // Adjacent phrases are an AND; a parenthesised group needs the word.
    return parts.join(alternatives ? u" AND "_s : u" "_s);
}

std::optional<QString> ftsAnyTermQuery(const QString& text, Misreadings misreadings)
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
    // The words themselves first, then their misread forms word by word; a
    // form that is another word of the question is that word's phrase already.
    const qsizetype limit = misreadings == Misreadings::excluded ? 1 : formsPerTerm(words.size());
    QSet<QString> seen(words.cbegin(), words.cend());
    for (const QString& word : words) {
        if (misreadings == Misreadings::likely && !looksMisreadable(word))
            continue;
        for (const QString& form : misreadForms(word, limit).sliced(1)) {
            if (!seen.contains(form)) {
                seen.insert(form);
                phrases.append(phrase(form));
            }
        }
    }
    return phrases.join(u" OR "_s);
}

bool looksMisreadable(QStringView term)
{
    bool letterBefore = false;
    bool punctuation = false;
    qsizetype units = 0;
    for (qsizetype i = 0; i < term.size(); i += units) {
        const char32_t cp = codePointAt(term, i, units);
        if (QChar::isDigit(cp))
            return true;
        if (isLetterOrDigit(cp)) {
            if (punctuation && letterBefore)
                return true;
            letterBefore = true;
            punctuation = false;
        } else if (letterBefore && !QChar::isMark(cp) && !QChar::isSpace(cp) && cp != u'\'' && cp != U'\u2019') {
            // An apostrophe joins words of a language, not of an identifier.
            punctuation = true;
        }
    }
    return false;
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
