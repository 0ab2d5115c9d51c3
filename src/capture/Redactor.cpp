#include "capture/Redactor.h"

#include <QList>

namespace tavrik {

namespace {

Redactor::Rule rule(const char* name, const char* pattern, int group = 0, std::function<bool(QStringView)> validate = {})
{
    // Unicode properties, as the patterns were written for a Unicode-aware engine.
    QRegularExpression regex(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    Q_ASSERT_X(regex.isValid(), "Redactor", name);
    return Redactor::Rule{QString::fromUtf8(name), std::move(regex), group, std::move(validate)};
}

// Private-key kinds: "PRIVATE KEY", "RSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY",
// "OPENSSH PRIVATE KEY", "PGP PRIVATE KEY BLOCK", ...
#define TAVRIK_KEY_KIND "[A-Z0-9]+(?: [A-Z0-9]+)* PRIVATE KEY(?: BLOCK)?|PRIVATE KEY(?: BLOCK)?"

std::vector<Redactor::Rule> standardRules()
{
    std::vector<Redactor::Rule> rules;
    rules.push_back(rule("private key block", "-----BEGIN (?:" TAVRIK_KEY_KIND ")-----[\\s\\S]*?-----END (?:" TAVRIK_KEY_KIND ")-----"));
    rules.push_back(rule("private key block (unterminated)", "-----BEGIN (?:" TAVRIK_KEY_KIND ")-----[\\s\\S]{0,4000}\\z"));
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
        QList<QRegularExpressionMatch> matches;
        for (auto it = r.regex.globalMatch(result.text); it.hasNext();)
            matches.append(it.next());
        for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
            const qsizetype start = m->capturedStart(r.group);
            if (start < 0)
                continue; // the group did not take part
            const qsizetype length = m->capturedLength(r.group);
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
