#include "capture/Redactor.h"

#include <QList>

#include <initializer_list>

namespace tavrik {

namespace {

Redactor::Rule rule(const char* name, const char* pattern, int group = 0, std::function<bool(QStringView)> validate = {},
                    Redactor::Scan scan = {})
{
    // Unicode properties, as the patterns were written for a Unicode-aware engine.
    QRegularExpression regex(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    Q_ASSERT_X(regex.isValid(), "Redactor", name);
    return Redactor::Rule{QString::fromUtf8(name), std::move(regex), group, std::move(validate), std::move(scan)};
}

// Private-key marker lines, "-----BEGIN KIND-----" and "-----END KIND-----",
// found by plain searches. KIND is words of capital ASCII letters and digits
// separated by single spaces, ending in "PRIVATE KEY" or "PRIVATE KEY BLOCK":
// "PRIVATE KEY", "RSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "OPENSSH PRIVATE
// KEY", "PGP PRIVATE KEY BLOCK", ...
bool isKindCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ';
}

// Where "KIND-----" starting at `at` ends, or -1.
qsizetype kindEnd(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && isKindCharacter(text[end]))
        ++end;
    if (!text.sliced(end).startsWith(u"-----"))
        return -1;
    const QStringView kind = text.sliced(at, end - at);
    if (kind.startsWith(u' ') || kind.contains(u"  "))
        return -1;
    for (const QStringView last : {QStringView(u"PRIVATE KEY"), QStringView(u"PRIVATE KEY BLOCK")}) {
        if (kind == last || (kind.endsWith(last) && kind[kind.size() - last.size() - 1] == u' '))
            return end + 5;
    }
    return -1;
}

// The first marker line with `lead` at or after `from`: its start and end.
std::optional<Redactor::Span> nextMarker(QStringView text, QStringView lead, qsizetype from)
{
    for (qsizetype at = text.indexOf(lead, from); at >= 0; at = text.indexOf(lead, at + 1)) {
        const qsizetype end = kindEnd(text, at + lead.size());
        if (end >= 0)
            return Redactor::Span{at, end - at};
    }
    return std::nullopt;
}

// From a BEGIN line to the nearest END line after it. When a BEGIN line has
// no END after it, no later one has either.
std::optional<Redactor::Span> keyBlock(QStringView text, qsizetype from)
{
    const auto begin = nextMarker(text, u"-----BEGIN ", from);
    if (!begin)
        return std::nullopt;
    const auto end = nextMarker(text, u"-----END ", begin->start + begin->length);
    if (!end)
        return std::nullopt;
    return Redactor::Span{begin->start, end->start + end->length - begin->start};
}

// The first BEGIN line that at most 4,000 characters (code points, as the
// pattern counts them) follow, with everything after it.
std::optional<Redactor::Span> unterminatedKeyBlock(QStringView text, qsizetype from)
{
    qsizetype tail = text.size();
    for (int left = 4000; left > 0 && tail > 0; --left) {
        --tail;
        if (tail > 0 && text[tail].isLowSurrogate() && text[tail - 1].isHighSurrogate())
            --tail;
    }
    for (auto begin = nextMarker(text, u"-----BEGIN ", from); begin; begin = nextMarker(text, u"-----BEGIN ", begin->start + 1)) {
        if (begin->start + begin->length >= tail)
            return Redactor::Span{begin->start, text.size() - begin->start};
    }
    return std::nullopt;
}

// The patterns of the two key-block rules, which their searches follow.
#define TAVRIK_KEY_KIND "[A-Z0-9]+(?: [A-Z0-9]+)* PRIVATE KEY(?: BLOCK)?|PRIVATE KEY(?: BLOCK)?"

std::vector<Redactor::Rule> standardRules()
{
    std::vector<Redactor::Rule> rules;
    // Searched without their patterns: for text of BEGIN lines without END
    // lines the patterns rescan the rest of the text from every one.
    rules.push_back(rule("private key block", "-----BEGIN (?:" TAVRIK_KEY_KIND ")-----[\\s\\S]*?-----END (?:" TAVRIK_KEY_KIND ")-----", 0,
                         {}, &keyBlock));
    rules.push_back(rule("private key block (unterminated)", "-----BEGIN (?:" TAVRIK_KEY_KIND ")-----[\\s\\S]{0,4000}\\z", 0, {},
                         &unterminatedKeyBlock));
    rules.push_back(rule("openai / anthropic key", "\\bsk-(?:ant-)?[A-Za-z0-9_-]{20,}"));
    rules.push_back(rule("stripe live key", "\\b(?:sk|rk)_live_[A-Za-z0-9]{16,}"));
    rules.push_back(rule("github token", "\\bgh[pousr]_[A-Za-z0-9]{30,}"));
    rules.push_back(rule("github fine-grained token", "\\bgithub_pat_[A-Za-z0-9_]{30,}"));
    rules.push_back(rule("aws access key id", "\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b"));
    rules.push_back(rule("aws secret key", "(?i)aws[_-]?secret[_-]?access[_-]?key\\s*[:=]\\s*['\"]?([A-Za-z0-9/+=]{40})['\"]?", 1));
    rules.push_back(rule("slack token", "\\bxox[abeoprs]-[A-Za-z0-9-]{10,}"));
    rules.push_back(rule("jwt", "\\beyJ[A-Za-z0-9_-]{8,}\\.eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}"));
    rules.push_back(rule("credit card number", "\\b(?:\\d[ -]?){12,18}\\d\\b", 0, &Redactor::isCardNumber));
    rules.push_back(rule("password / secret / token assignment",
                         "(?i)\\b(?:password|passwd|pwd|secret|token|api[_-]?key|access[_-]?key|auth[_-]?token|bearer)\\b"
                         "\\s*[:=]\\s*[\"']?([^\\s\"',;]{4,})",
                         1));
    return rules;
}

#undef TAVRIK_KEY_KIND

} // namespace

Redactor::Redactor(std::vector<Rule> rules)
    : m_rules(std::move(rules))
{
}

const Redactor& Redactor::standard()
{
    static const Redactor instance(standardRules());
    return instance;
}

Redactor::Result Redactor::redact(const QString& input) const
{
    Result result{input, 0};
    if (input.isEmpty())
        return result;
    for (const Rule& r : m_rules) {
        QList<Span> matches;
        if (r.scan) {
            qsizetype from = 0;
            while (const auto span = r.scan(result.text, from)) {
                matches.append(*span);
                from = span->start + span->length;
            }
        } else {
            for (auto it = r.regex.globalMatch(result.text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                matches.append({m.capturedStart(r.group), m.capturedLength(r.group)});
            }
        }
        for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
            const qsizetype start = m->start;
            if (start < 0)
                continue; // the group did not take part
            const qsizetype length = m->length;
            if (r.validate && !r.validate(QStringView(result.text).mid(start, length)))
                continue;
            result.text.replace(start, length, kMarker);
            ++result.count;
        }
    }
    return result;
}

bool Redactor::isCardNumber(QStringView text)
{
    QString digits;
    for (char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c))
            digits.append(QString::fromUcs4(&c, 1));
    }
    const auto count = digits.toUcs4().size();
    return count >= 13 && count <= 19 && passesLuhn(digits);
}

bool Redactor::passesLuhn(QStringView digits)
{
    const QList<uint> scalars = digits.toUcs4();
    int sum = 0;
    bool doubled = false;
    for (auto it = scalars.crbegin(); it != scalars.crend(); ++it) {
        int value = QChar::digitValue(char32_t(*it));
        if (value < 0)
            return false;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

} // namespace tavrik
