#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrik {

// The one secret scrubber: every text stored from the screen, the clipboard or
// indexed files, and every text handed to an outside tool, passes through
// `standard()`. Each hit becomes kMarker; callers use the count (a frame with
// anything removed is not stored as video, a copied secret is not stored at
// all).
//
// Rules run in order over the text the previous rule left, and each rule
// replaces its matches from the last to the first, so earlier ranges stay
// valid. Patterns are matched with Unicode properties (\d, \s, \b and \w are
// Unicode-aware), and ranges are UTF-16 code units of the QString.
//
// Immutable after construction; safe to use from any thread.
class Redactor {
public:
    // A range of UTF-16 code units.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Span&) const = default;
    };
    // The first match at or after `from`, found without the pattern.
    using Scan = std::function<std::optional<Span>(QStringView text, qsizetype from)>;

    struct Rule {
        QString name;
        QRegularExpression regex;
        int group = 0; // capture group replaced; 0 for the whole match
        std::function<bool(QStringView)> validate; // empty: every hit counts
        // Set where the pattern would backtrack without bound on outside
        // text; finds exactly the whole matches of `regex`, in linear time.
        Scan scan;
    };

    struct Result {
        QString text;
        std::int64_t count = 0;
    };

    static inline const QString kMarker = QStringLiteral("[REDACTED]");

    explicit Redactor(std::vector<Rule> rules);

    // The twelve rules; built once, never changed.
    static const Redactor& standard();

    const std::vector<Rule>& rules() const { return m_rules; }
    Result redact(const QString& text) const;

    // 13 to 19 numeric characters (spaces and hyphens dropped) that pass Luhn.
    static bool isCardNumber(QStringView text);
    static bool passesLuhn(QStringView digits);

private:
    std::vector<Rule> m_rules;
};

} // namespace tavrik
