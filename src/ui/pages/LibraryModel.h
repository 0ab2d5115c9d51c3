#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/ActivityStats.h"
#include "database/LibraryStore.h"
#include "models/AnswerModelStatus.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class LibraryModel;

// One half hour of the Library page. Its start is its identity.
struct LibraryRow {
    QDateTime start;
    std::int64_t moments = 0;
    std::optional<ActivityBlockRecord> block; // none until written up

    bool operator==(const LibraryRow&) const = default;
};

// The rows of one day from its half-hour windows and its blocks, both as read
// (newest first): every window with the block of its start (the first block
// read wins when two share a start), then every block whose start no window
// has, with the block's own moment count, so a written half hour stays
// visible after it stopped qualifying. Later starts first; ties keep order.
QList<LibraryRow> libraryRows(const QList<LibraryStore::BlockWindow>& windows, const QList<ActivityBlockRecord>& blocks);

// A day of the day strip: "Today", "Yesterday", else the abbreviated weekday,
// month and day in `locale` ("Mon, Dec 8").
QString libraryDayLabel(const QDateTime& day, const QDateTime& now, const Calendar& calendar, const QLocale& locale = QLocale());

// "1 block not written up yet", "3 blocks not written up yet".
QString unwrittenText(qsizetype count);

// Why a day has no rows, from all its half hours as read (LibraryStore::
// halfHours), so the page says what is true: nothing kept, the moments are
// all in the half hour still under way (whose end is `underWayEnd`, a short
// time), or no half hour that is over reached the minimum.
QString libraryEmptyText(const QList<LibraryStore::BlockWindow>& halfHours, const QString& underWayEnd);

// The rows of the shown day for the page's list. A write-up or a writing flag
// changes one row; a load that brings other rows resets the list.
class LibraryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the Library model")

public:
    enum Role {
        StartRole = Qt::UserRole + 1,
        KeyRole, // the start in milliseconds since the epoch: what the row's actions take
        StartTextRole,
        EndTextRole,
        MomentsRole,
        MomentsTextRole, // "250 moments"
        AllTextRole, // "All 250"
        WrittenRole,
        TitleRole,
        SummaryRole,
        ProjectRole,
        OrganizationsRole, // at most two
        AppsRole, // at most three
        WritingRole,
    };

    explicit LibraryRowsModel(LibraryModel& library);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset();
    void rowChanged(int row, const QList<int>& roles);

private:
    LibraryModel& m_library;
};

// The state behind the Library page: the recent days that have captures, the
// day shown, its half hours with their write-ups, and the half hours being
// written up. One per process, made by the home window's services.
//
// Reads run off the main thread (`background`) and land on the main thread.
// Loads are numbered: only the newest started one applies, and rows read for
// a day other than the one now shown are dropped, so two quick day picks
// never show the first day's rows under the second chip. Write-ups of the
// whole day run one after another; a start already being written is never
// asked for twice. Every property notifies only on a real change. Main
// thread only.
class LibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window's services")
    // [{day: Date, text: "Today · 1,234", moments}] newest first.
    Q_PROPERTY(QVariantList days READ dayList NOTIFY daysChanged)
    Q_PROPERTY(QDateTime day READ day NOTIFY dayChanged)
    // Index of `day` in `days`, -1 when it is not there.
    Q_PROPERTY(int dayIndex READ dayIndex NOTIFY dayIndexChanged)
    Q_PROPERTY(LibraryRowsModel* rows READ rowsModel CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    // Starts being written up, as Dates.
    Q_PROPERTY(QVariantList writing READ writingList NOTIFY writingChanged)
    Q_PROPERTY(bool writingAny READ writingAny NOTIFY writingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The starts of rows without a block, in row order, as Dates.
    Q_PROPERTY(QVariantList unwritten READ unwrittenList NOTIFY rowsChanged)
    Q_PROPERTY(int unwrittenCount READ unwrittenCount NOTIFY rowsChanged)
    Q_PROPERTY(QString unwrittenText READ unwrittenText NOTIFY rowsChanged)
    // The empty state's sentence for the rows last loaded.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    Q_PROPERTY(bool modelAvailable READ modelAvailable NOTIFY modelChanged)
    Q_PROPERTY(QString modelChipText READ modelChipText NOTIFY modelChanged)
    // What the last write-ups that gave nothing left unwritten; empty once a
    // new one starts.
    Q_PROPERTY(QString writeNotice READ writeNotice NOTIFY writeNoticeChanged)
    Q_PROPERTY(bool canAsk READ canAsk CONSTANT)
    Q_PROPERTY(bool canOpenRewind READ canOpenRewind CONSTANT)

public:
    using Row = LibraryRow;

    static constexpr int kDays = 14;
    static constexpr int kHalfHour = 1800; // seconds
    static constexpr int kFramesPerBlock = 4;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        // Writes the half hour starting at `start` up and answers the stored
        // block, or nothing. Blocking, run off the main thread. Empty when
        // there is no digest scheduler.
        std::function<std::optional<ActivityBlockRecord>(const QDateTime& start)> writeBlock;
        // Whether the chosen model can answer and why not, as every screen
        // reads it; followed as it changes. While it is there,
        // modelAvailable and modelNotReady are not asked.
        AnswerModelStatus* answerModel = nullptr;
        std::function<bool()> modelAvailable; // not available when empty
        std::function<QString()> modelDisplayName;
        // Why the chosen model cannot answer ("Claude, no key yet"); empty when it can.
        std::function<QString()> modelNotReady;
        // The home window's Rewind at that moment.
        std::function<void(const QDateTime&)> showRewindAt;
        // The chat, with the period of its next question set.
        std::function<void(const QDateTime& from, const QDateTime& to)> askAbout;
        Clock* clock = &Clock::system();
        Calendar calendar = Calendar::current();
        QLocale locale;
        // Runs the reads and write-ups off the main thread (the shared pool when empty).
        std::function<void(std::function<void()>)> background;
    };

    explicit LibraryModel(Services services, QObject* parent = nullptr);
    ~LibraryModel() override;

    const QList<CaptureDay>& days() const { return m_days; }
    QVariantList dayList() const;
    QDateTime day() const { return m_day; }
    // The page's pick; `loadRows` follows it.
    void setDay(const QDateTime& day);
    int dayIndex() const;
    const QList<Row>& rows() const { return m_rows; }
    LibraryRowsModel* rowsModel() { return &m_rowsModel; }
    int rowCount() const { return int(m_rows.size()); }
    const QSet<QDateTime>& writing() const { return m_writing; }
    QVariantList writingList() const;
    bool writingAny() const { return !m_writing.isEmpty(); }
    bool loaded() const { return m_loaded; }
    QList<Row> unwritten() const;
    QVariantList unwrittenList() const;
    int unwrittenCount() const;
    QString unwrittenText() const { return tavrik::unwrittenText(unwrittenCount()); }
    QString emptyText() const { return m_emptyText; }
    bool modelAvailable() const { return m_modelAvailable; }
    QString modelChipText() const;
    QString writeNotice() const { return m_writeNotice; }
    bool canAsk() const { return bool(m_services.askAbout); }
    bool canOpenRewind() const { return bool(m_services.showRewindAt); }

    // The texts a row shows: its start and end as short local times.
    QString timeText(const QDateTime& moment) const;

    // Reads the days, moves `day` to the newest day with captures when the
    // shown one has none, then loads its rows. Returns at once.
    Q_INVOKABLE void load();
    // Rebuilds the rows of `day`. Returns at once; nothing without a database.
    Q_INVOKABLE void loadRows();
    // Shows the day at `index` of `days` and loads its rows.
    Q_INVOKABLE void pickDay(int index);
    // Writes up the half hour at `start`; ignored while it is being written
    // or without a writer.
    void write(const QDateTime& start);
    Q_INVOKABLE void write(double startKey) { write(fromKey(startKey)); }
    // Writes up every unwritten row, one after another.
    Q_INVOKABLE void writeDay();
    // Reads up to four frames of the half hour at `startKey` off the main
    // thread; answers with `framesLoaded` (nothing without a database).
    Q_INVOKABLE void loadFrames(double startKey);
    Q_INVOKABLE void openInRewind(const QDateTime& at);
    Q_INVOKABLE void openInRewindKey(double startKey) { openInRewind(fromKey(startKey)); }
    // The chat, about the half hour at `startKey`.
    Q_INVOKABLE void ask(double startKey);

    static double keyOf(const QDateTime& start) { return double(start.toMSecsSinceEpoch()); }
    static QDateTime fromKey(double key) { return QDateTime::fromMSecsSinceEpoch(qint64(key), Qt::UTC); }

signals:
    void daysChanged();
    void dayChanged();
    void dayIndexChanged();
    void rowsChanged();
    void writingChanged();
    void loadedChanged();
    void modelChanged();
    void writeNoticeChanged();
    // [{source: thumbnail address, capturedAt: Date, help: "10:05 AM · Terminal"}]
    void framesLoaded(double startKey, const QVariantList& frames);

private:
    std::shared_ptr<Database> database() const;
    void refreshModel();
    void applyDays(QList<CaptureDay> days);
    void applyRows(QList<Row> rows, const QString& emptyText);
    // Runs one write-up off the main thread, then `done` on the main thread.
    void runWrite(const QDateTime& start, std::function<void()> done);
    void finishWrite(const QDateTime& start, const std::optional<ActivityBlockRecord>& block);
    void writeNextOfDay();
    void setWriting(const QDateTime& start, bool on);
    void setWriteNotice(const QString& notice);

    Services m_services;
    QList<CaptureDay> m_days;
    QDateTime m_day;
    QList<Row> m_rows;
    QString m_emptyText;
    LibraryRowsModel m_rowsModel;
    QSet<QDateTime> m_writing;
    bool m_loaded = false;
    bool m_modelAvailable = false;
    QString m_modelNotReady;
    QString m_modelName;
    QPointer<AnswerModelStatus> m_answerModel; // may go first at quit
    // Starts whose write-up gave nothing since the last write was asked for.
    QList<QDateTime> m_unwrittenByWriter;
    QString m_writeNotice;
    std::uint64_t m_dayLoads = 0; // the newest days read started
    std::uint64_t m_rowLoads = 0; // the newest rows read started
    // The whole day's write-ups still to run; one runs at a time.
    std::deque<QDateTime> m_dayQueue;
    bool m_dayWriting = false;

    friend class LibraryRowsModel;
};

} // namespace tavrik
