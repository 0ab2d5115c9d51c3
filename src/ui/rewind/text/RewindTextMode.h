#pragma once

#include "capture/OCRTextReader.h"
#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class ClipboardWriter;
class Database;

// Text mode, match boxes and copying for the moment Rewind shows: the timeline
// model's `text` part, which the frame area and the action bar bind to.
//
// Main thread only. Recognition and the database read run on `background`;
// their results come back through runOnMain and are applied only while the
// task is current (not cancelled by a newer one of its kind) and the same
// moment is still shown, so a slow recognition of an earlier frame never
// overwrites the lines or boxes of a later one. A recognition that was
// overtaken still runs to its end; only its result is dropped.
class RewindTextMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool textMode READ textMode NOTIFY textModeChanged)
    // text and box (normalised to the frame) of each recognised line
    Q_PROPERTY(QVariantList textLines READ textLinesList NOTIFY textLinesChanged)
    Q_PROPERTY(QVariantList matchBoxes READ matchBoxesList NOTIFY matchBoxesChanged)
    Q_PROPERTY(QString copiedLine READ copiedLineText NOTIFY copiedLineChanged)
    // The last copy took the moment's whole text, not one line.
    Q_PROPERTY(bool copiedAll READ copiedAll NOTIFY copiedLineChanged)

public:
    // What the frame area shows right now, read each time it matters.
    struct Shown {
        std::optional<std::int64_t> entryID; // capture id; nothing when no moment is shown
        QImage image; // null while no picture is loaded
        bool isThumbnail = false;
    };

    enum class Change { textMode, textLines, textLinesForEntry, matchBoxes, copiedLine };

    struct Services {
        // Shared with the background tasks that use it; nullptr: the
        // system's, made when first needed.
        std::shared_ptr<const OCRTextReader> ocr;
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        ClipboardWriter* clipboard = nullptr; // outlives this object
        Clock* clock = nullptr; // the copy mark's timer; nullptr: the system clock
        std::function<void(std::function<void()>)> background; // empty: the global thread pool
    };

    // `changed` is called, on the main thread, after a property took a new value.
    RewindTextMode(Services services, std::function<Shown()> shown, std::function<void(Change)> changed, QObject* parent = nullptr);
    ~RewindTextMode() override;

    RewindTextMode(const RewindTextMode&) = delete;
    RewindTextMode& operator=(const RewindTextMode&) = delete;

    bool textMode() const { return m_textMode; }
    const std::vector<OCRTextReader::Line>& textLines() const { return m_textLines; }
    std::optional<std::int64_t> textLinesForEntry() const { return m_textLinesForEntry; }
    const QList<QRectF>& matchBoxes() const { return m_matchBoxes; }
    const std::optional<QString>& copiedLine() const { return m_copiedLine; }

    // Flips text mode (always announced); on reads the lines unless held, off
    // drops them. A recognition already running is not cancelled by turning
    // text mode off: it still stores its lines for the shown moment.
    Q_INVOKABLE void toggleTextMode();
    void loadTextLines();
    // For the search query as it is now; clears the boxes first, so a blank
    // query, or one of one-letter words, leaves none and starts nothing.
    void updateMatchBoxes(const QString& query);
    // The search was cleared: no boxes, and none from a running computation.
    void clearMatchBoxes();
    // After a full frame picture was shown (not a reduced one): in text mode
    // the lines are read again for it, then the boxes are recomputed.
    void frameShown(const QString& query);

    // Puts the line's text on the clipboard and marks it copied for 1.5 s;
    // each copy keeps its own timer, which clears the mark only while it
    // still names that copy's text.
    void copyLine(const OCRTextReader::Line& line);
    // Puts the moment's stored capture text (not the recognised lines) on the
    // clipboard and marks "all text" until the next line copy. Storage closed,
    // a failed read or a moment without text leave clipboard and mark alone.
    Q_INVOKABLE void copyAllText();
    // copyLine for a line of textLines, by its position.
    Q_INVOKABLE void copyTextLine(int index);

    QVariantList textLinesList() const;
    QVariantList matchBoxesList() const;
    QString copiedLineText() const { return m_copiedLine.value_or(QString()); }
    bool copiedAll() const;

    static constexpr Clock::Duration kCopiedMarkTime{1500};

signals:
    void textModeChanged();
    void textLinesChanged();
    void matchBoxesChanged();
    void copiedLineChanged();

private:
    void setTextLines(std::vector<OCRTextReader::Line> lines, std::optional<std::int64_t> entryID);
    void setMatchBoxes(QList<QRectF> boxes);
    void setCopiedLine(std::optional<QString> text);
    void runInBackground(std::function<void()> work);

    Services m_services;
    std::function<Shown()> m_shown;
    std::function<void(Change)> m_changed;

    bool m_textMode = false;
    std::vector<OCRTextReader::Line> m_textLines;
    std::optional<std::int64_t> m_textLinesForEntry;
    QList<QRectF> m_matchBoxes;
    std::optional<QString> m_copiedLine;

    std::optional<Cancellation> m_textTask;
    std::optional<Cancellation> m_matchTask;
    std::vector<TimerHandle> m_copyTimers;
};

} // namespace tavrik
