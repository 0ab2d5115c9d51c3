#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace tavrik {

// The words the user (and watched-word agents) watch for on screen. Every
// stored moment's text is scanned; a word found as a whole word is reported
// at most once every ten minutes.
//
// setTerms() runs on the main thread, scan() on the capture pipeline's queue.
// Each field has its own lock, held only for short copies and updates; the
// callback runs after its lock is released, on the scanning thread, and must
// return at once.
class WatchList {
public:
    struct Hit {
        QString term; // exactly as held in the terms
        QString appName;
        bool operator==(const Hit&) const = default;
    };
    using OnHit = std::function<void(const Hit&)>;

    static constexpr qint64 kQuietSeconds = 600;

    // Trimmed, empty words dropped, order and duplicates kept. A word that
    // stays keeps its last report time.
    void setTerms(const QStringList& terms);
    QStringList terms() const;
    void setOnHit(OnHit onHit);

    void scan(const QString& text, const QString& appName, const QDateTime& now);

    // Whether `word` occurs in `text` ignoring case and diacritics, with no
    // letter or number right before or after it.
    static bool containsWord(QStringView text, QStringView word);

private:
    struct State {
        QStringList terms;
        QStringList foldedTerms; // parallel to `terms`
        QHash<QString, QDateTime> lastHit;
    };

    mutable std::mutex m_stateMutex;
    State m_state;
    mutable std::mutex m_onHitMutex;
    OnHit m_onHit;
};

} // namespace tavrik
