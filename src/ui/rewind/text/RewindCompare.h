#pragma once

#include "capture/TextDiff.h"
#include "database/TimelineEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The base moment of a text comparison.
struct CompareBase {
    std::int64_t id = 0; // capture id
    QDateTime at; // its capture time
    QString title; // its window title
    QString text; // its stored capture text; empty when it has none or the read failed
    bool operator==(const CompareBase&) const = default;
};

namespace rewind {

// The lines the diff panel lists: the changes from the base's text to the
// shown moment's, each with one unchanged line on either side; empty when the
// texts have the same lines. Pure; runs on any thread.
QList<TextDiff::Line> compareLines(QStringView baseText, QStringView shownText);

// The panel's message for an empty list.
QString emptyDiffMessage(std::optional<std::int64_t> shownID, std::optional<std::int64_t> baseID);
// The marker of a row and its accessible name.
QString diffMarker(TextDiff::Kind kind);
QString diffMarkerName(TextDiff::Kind kind);

} // namespace rewind

// The comparison of the shown moment's stored text with a base moment's: the
// timeline model's `compare` part, which the diff panel binds to.
//
// Main thread only. The text reads and the diff run on `background`. Every
// refresh takes the next generation; a result is applied only while its
// generation is the newest, the base is the one it started from and the same
// moment is still shown, so a slow diff of a moment the user has moved past
// never replaces the diff of the moment on screen.
class RewindCompare : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCompareBase READ hasCompareBase NOTIFY compareBaseChanged)
    Q_PROPERTY(QVariantMap compareBase READ compareBaseMap NOTIFY compareBaseChanged)
    Q_PROPERTY(QVariantList diffLines READ diffLinesList NOTIFY diffLinesChanged)
    Q_PROPERTY(bool diffOpen READ diffOpen WRITE setDiffOpen NOTIFY diffOpenChanged)

public:
    enum class Change { compareBase, diffLines, diffOpen };

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<void(std::function<void()>)> background; // empty: the global thread pool
    };

    // `shown` gives the moment the frame area shows now; `changed` is called
    // on the main thread after a property took a new value.
    RewindCompare(Services services, std::function<std::optional<TimelineEntry>()> shown, std::function<void(Change)> changed,
                  QObject* parent = nullptr);

    RewindCompare(const RewindCompare&) = delete;
    RewindCompare& operator=(const RewindCompare&) = delete;

    const std::optional<CompareBase>& compareBase() const { return m_compareBase; }
    const QList<TextDiff::Line>& diffLines() const { return m_diffLines; }
    bool diffOpen() const { return m_diffOpen; }
    // The generation of the newest refresh; a result carries the one it started with.
    std::uint64_t generation() const { return m_generation; }

    // Makes the shown moment the base, opens the panel and refreshes. Nothing
    // happens without a shown moment or with storage closed. `done` runs on
    // the main thread once the refresh has been applied or dropped (not at
    // all when nothing happens).
    void setCompareBase(std::function<void()> done);
    // The action bar's "Compare from here".
    Q_INVOKABLE void setCompareBase() { setCompareBase(std::function<void()>()); }
    // Recomputes the lines for the base and the shown moment; without either,
    // or with storage closed, the lines become empty at once. `done` runs on
    // the main thread after the result was applied or dropped.
    void refreshDiff(std::function<void()> done = {});
    // The panel's close action: no base, no lines, panel closed; a refresh
    // still running is dropped.
    Q_INVOKABLE void close();
    void setDiffOpen(bool open);

    bool hasCompareBase() const { return m_compareBase.has_value(); }
    QVariantMap compareBaseMap() const; // id, at, title
    QVariantList diffLinesList() const; // id, kind, marker, markerName, text

signals:
    void compareBaseChanged();
    void diffLinesChanged();
    void diffOpenChanged();

private:
    void runInBackground(std::function<void()> work);
    void setBase(std::optional<CompareBase> base);
    void setDiffLines(QList<TextDiff::Line> lines);

    Services m_services;
    std::function<std::optional<TimelineEntry>()> m_shown;
    std::function<void(Change)> m_changed;

    std::optional<CompareBase> m_compareBase;
    QList<TextDiff::Line> m_diffLines;
    bool m_diffOpen = false;
    std::uint64_t m_generation = 0;
};

} // namespace tavrik
