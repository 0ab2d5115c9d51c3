#include "insights/WatchList.h"

#include "common/Text.h"

#include <vector>

namespace tavrik {

namespace {

// The text compared: canonical decomposition, combining marks removed, case
// folded. `source[i]` is where in the original text the code point that gave
// folded unit i begins, and `source[size]` is the original length, so the
// letter-or-number test looks at the original characters around a match.
struct Folded {
    QString text;
    std::vector<qsizetype> source;
};

void appendCodePoint(QString& out, char32_t cp)
{
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length = nullptr)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    if (length)
        *length = 1;
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype end, qsizetype* start)
{
    qsizetype i = end - 1;
    if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
        --i;
    *start = i;
    return codePointAt(text, i);
}

Folded fold(QStringView text)
{
    Folded folded;
    folded.text.reserve(text.size());
    folded.source.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t cp = codePointAt(text, i, &length);
        if (cp < 0x80) {
            folded.text.append(QChar(char16_t(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp)));
            folded.source.push_back(i);
        } else {
            const QString decomposed = text.mid(i, length).toString().normalized(QString::NormalizationForm_D);
            for (qsizetype j = 0; j < decomposed.size();) {
                qsizetype partLength = 1;
                const char32_t part = codePointAt(decomposed, j, &partLength);
                j += partLength;
                if (QChar::isMark(part))
                    continue;
                const qsizetype before = folded.text.size();
                appendCodePoint(folded.text, QChar::toCaseFolded(part));
                for (qsizetype k = before; k < folded.text.size(); ++k)
                    folded.source.push_back(i);
            }
        }
        i += length;
    }
    folded.source.push_back(text.size());
    return folded;
}

QString foldedTerm(QStringView term)
{
    return fold(term).text;
}

// The original character before `start`, read as a whole character: combining
// marks belong to the letter they follow.
bool letterOrNumberBefore(QStringView text, qsizetype start)
{
    while (start > 0) {
        qsizetype cpStart = 0;
        const char32_t cp = codePointBefore(text, start, &cpStart);
        if (!QChar::isMark(cp))
            return QChar::isLetterOrNumber(cp);
        start = cpStart;
    }
    return false;
}

// The first original character at or after `end` that is not a combining
// mark of the matched text's last letter.
bool letterOrNumberAfter(QStringView text, qsizetype end)
{
    while (end < text.size()) {
        qsizetype length = 1;
        const char32_t cp = codePointAt(text, end, &length);
        if (!QChar::isMark(cp))
            return QChar::isLetterOrNumber(cp);
        end += length;
    }
    return false;
}

bool containsFolded(QStringView original, const Folded& folded, const QString& word)
{
    if (word.isEmpty())
        return false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = folded.text.indexOf(word, from);
        if (at < 0)
            return false;
        const qsizetype end = at + word.size();
        // Where the original character of the last matched unit ends.
        qsizetype originalEnd = folded.source[size_t(end)];
        if (end < folded.text.size() && folded.source[size_t(end)] == folded.source[size_t(end - 1)]) {
            // The match ends inside one original character's decomposition.
            originalEnd = folded.source[size_t(end - 1)];
            qsizetype length = 1;
            codePointAt(original, originalEnd, &length);
            originalEnd += length;
        }
        if (!letterOrNumberBefore(original, folded.source[size_t(at)]) && !letterOrNumberAfter(original, originalEnd))
            return true;
        from = end;
    }
}

QString trimmedTerm(const QString& term)
{
    return trimmedWhiteSpace(term).toString();
}

} // namespace

void WatchList::setTerms(const QStringList& terms)
{
    QStringList kept;
    QStringList folded;
    for (const QString& term : terms) {
        const QString trimmed = trimmedTerm(term);
        if (trimmed.isEmpty())
            continue;
        kept.append(trimmed);
        folded.append(foldedTerm(trimmed));
    }
    std::lock_guard lock(m_stateMutex);
    for (auto it = m_state.lastHit.begin(); it != m_state.lastHit.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = m_state.lastHit.erase(it);
    }
    m_state.terms = std::move(kept);
    m_state.foldedTerms = std::move(folded);
}

QStringList WatchList::terms() const
{
    std::lock_guard lock(m_stateMutex);
    return m_state.terms;
}

void WatchList::setOnHit(OnHit onHit)
{
    std::lock_guard lock(m_onHitMutex);
    m_onHit = std::move(onHit);
}

void WatchList::scan(const QString& text, const QString& appName, const QDateTime& now)
{
    QStringList terms;
    QStringList foldedTerms;
    {
        std::lock_guard lock(m_stateMutex);
        terms = m_state.terms;
        foldedTerms = m_state.foldedTerms;
    }
    if (terms.isEmpty() || text.isEmpty())
        return;

    const Folded folded = fold(text);
    QStringList found;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (containsFolded(text, folded, foldedTerms[i]))
            found.append(terms[i]);
    }
    if (found.isEmpty())
        return;

    QStringList due;
    {
        std::lock_guard lock(m_stateMutex);
        for (const QString& term : found) {
            const auto last = m_state.lastHit.constFind(term);
            if (last != m_state.lastHit.constEnd() && now < last->addSecs(kQuietSeconds))
                continue;
            m_state.lastHit.insert(term, now);
            due.append(term);
        }
    }
    if (due.isEmpty())
        return;
    OnHit onHit;
    {
        std::lock_guard lock(m_onHitMutex);
        onHit = m_onHit;
    }
    if (!onHit)
        return;
    for (const QString& term : due)
        onHit({term, appName});
}

bool WatchList::containsWord(QStringView text, QStringView word)
{
    const QString trimmed = trimmedWhiteSpace(word).toString();
    return containsFolded(text, fold(text), foldedTerm(trimmed));
}

} // namespace tavrik
