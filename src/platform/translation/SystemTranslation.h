#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// The operating system's on-device translator: the status of a language pair
// and one batch translation. Linux desktops have none, so the real layer
// answers "not supported" for every pair and every batch goes to the answer
// model. Blocking; any thread; no state between calls.
class SystemTranslation {
public:
    virtual ~SystemTranslation() = default;
    // false: installed; true: supported but not installed; none: not supported.
    virtual std::optional<bool> status(const QString& source, const QString& target) = 0;
    // One slot per line, or none when the engine reported an error.
    virtual std::optional<QList<std::optional<QString>>> translate(const QStringList& lines, const QString& source,
                                                                   const QString& target) = 0;
};

// No on-device translator on this system.
class SystemTranslationUnavailable final : public SystemTranslation {
public:
    std::optional<bool> status(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QList<std::optional<QString>>> translate(const QStringList&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

// For tests: answers what the test sets and counts the calls.
class SystemTranslationFake final : public SystemTranslation {
public:
    std::optional<bool> status(const QString& source, const QString& target) override
    {
        ++statusCalls;
        lastPair = source + u'>' + target;
        return pairStatus;
    }
    std::optional<QList<std::optional<QString>>> translate(const QStringList& lines, const QString&, const QString&) override
    {
        ++translateCalls;
        lastLines = lines;
        if (every)
            return QList<std::optional<QString>>(lines.size(), *every);
        return answer;
    }

    std::optional<bool> pairStatus;
    std::optional<QList<std::optional<QString>>> answer;
    std::optional<QString> every; // when set, every line gets this text
    int statusCalls = 0;
    int translateCalls = 0;
    QString lastPair;
    QStringList lastLines;
};

} // namespace tavrik
