// The store `make screens` photographs: a few working days of moments in
// plain words over a handful of apps, each with a picture of its window in
// the sealed video segments as capture stores them, meetings with their transcripts (one
// summarised), and two screen recordings with real movie files. It writes
// into the data folder the program itself would open (TAVRIK_DATA_DIR),
// through the program's own storage session, so the keys go to the session's
// keyring as the program's would; run it on the private desktop, before the
// program starts, over a folder that holds no store yet.
//
//   tavrik_screens_store
//
// Deterministic: the same day gives the same rows.
#include "common/Clock.h"
#include "common/Text.h"
#include "app/StorageSession.h"
#include "capture/CaptureMetrics.h"
#include "capture/CapturedFrame.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/RecordingStore.h"
#include "recorder/RecordingWriter.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"
#include "support/RecordingMedia.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

using namespace tavrik;

namespace {

struct Screen {
    const char* bundleID;
    const char* appName;
    const char* title;
    const char* url; // null: not a browser
    const char* text;
};

// What a person's screen shows on an ordinary working day.
constexpr std::array kScreens = {
    Screen{"org.mozilla.firefox", "Firefox", "Quarterly budget review - Team wiki", "https://wiki.example.org/finance/q3-budget",
           "Quarterly budget review. Travel spending came in 12% under plan; the hosting bill grew with the new region. "
           "Open questions: do we renew the design agency contract in October, and who owns the vendor list?"},
    Screen{"org.mozilla.firefox", "Firefox", "Release checklist 4.2 - Team wiki", "https://wiki.example.org/releases/4-2",
           "Release checklist for 4.2: freeze the branch on Thursday, run the migration rehearsal on staging, "
           "update the changelog, send the announcement draft to Priya Raman for review."},
    Screen{"org.gnome.Terminal", "Terminal", "build - make test", nullptr,
           "$ make test\n[ 98%] Linking CXX executable tests/storage_tests\n[100%] Built target storage_tests\n"
           "100% tests passed, 0 tests failed out of 412\nTotal Test time (real) = 96.31 sec"},
    Screen{"org.gnome.TextEditor", "Text Editor", "meeting-notes.md", nullptr,
           "Notes for Tuesday: ask Daniel Okafor about the onboarding survey results; the numbers for week 32 look off. "
           "Follow up with the support team on the invoice export bug before Friday."},
    Screen{"org.mozilla.Thunderbird", "Thunderbird", "Re: Contract renewal for the design agency", nullptr,
           "Hi Maria, thanks for the proposal. We would like to keep the monthly retainer and add two workshop days in "
           "November. Could you send the revised contract by Wednesday? Best, Alex"},
    Screen{"org.libreoffice.LibreOffice.writer", "LibreOffice Writer", "Roadmap draft - autumn.odt", nullptr,
           "Autumn roadmap draft. Goals: faster search on large stores, a calmer first-run experience, offline "
           "meeting summaries. Risks: the migration to the new sync server slips into December."},
    Screen{"org.mozilla.firefox", "Firefox", "Cardamom bread recipe - Baking notes", "https://recipes.example.net/cardamom-bread",
           "Cardamom bread: 500 g flour, 10 g crushed cardamom seeds, 80 g butter, 250 ml warm milk. Knead for ten "
           "minutes, rest for an hour, braid and bake at 190 degrees for 25 minutes."},
    Screen{"code", "Visual Studio Code", "SearchIndex.cpp - search-service", nullptr,
           "void SearchIndex::rebuild(const Options& options)\n{\n    // Older segments first, so a crash leaves a usable index.\n"
           "    for (const Segment& segment : m_store.segments(options.since))\n        add(segment);\n}"},
    Screen{"org.gnome.Calendar", "Calendar", "Calendar - Week 38", nullptr,
           "Monday 10:00 Weekly product sync. Tuesday 14:30 Design review with Maria. Thursday 09:15 Release go/no-go. "
           "Friday 16:00 Team retro."},
    Screen{"org.mozilla.firefox", "Firefox", "Flight options Lisbon - Travel", "https://travel.example.com/search?to=LIS",
           "Flights to Lisbon, 14 October: 07:35 direct, 2 h 40 min, 148 EUR; 12:10 one stop, 5 h 05 min, 119 EUR. "
           "Hotel near Alfama, three nights, breakfast included."},
};

struct Line {
    const char* speaker;
    const char* text;
};

constexpr std::array kSyncLines = {
    Line{"you", "Morning everyone, let's start with the release status."},
    Line{"others", "The branch is frozen and the migration rehearsal passed on staging last night."},
    Line{"you", "Great. Is anything still blocking the announcement?"},
    Line{"others", "Only the changelog. Priya will review the draft by Wednesday."},
    Line{"you", "Then we ship on Thursday. I'll send the go/no-go invite."},
    Line{"others", "One more thing: the invoice export bug is back for two customers."},
    Line{"you", "Let's give that to support first and look at it again on Friday."},
};

constexpr std::array kReviewLines = {
    Line{"others", "I moved the search field to the top and made the results list calmer."},
    Line{"you", "I like it. The empty state still needs a button that does something."},
    Line{"others", "Agreed, I'll add one that opens the settings page."},
    Line{"you", "And the dark theme for the recording window, can you check the slider?"},
};

QDateTime at(const QDate& day, int minutes)
{
    return QDateTime(day, QTime(0, 0)).addSecs(qint64(minutes) * 60);
}

// The screen of one moment: its window's title bar over its text.
PixelBufferPtr picture(const Screen& screen)
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 800;
    auto buffer = std::make_shared<PixelBuffer>(kWidth, kHeight, PixelFormat::bgra);
    // Little-endian BGRA is Qt's ARGB32.
    QImage image(buffer->data(), kWidth, kHeight, buffer->bytesPerRow(), QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x2b, 0x2f, 0x3a));
    const QRect window(80, 60, kWidth - 160, kHeight - 120);
    painter.fillRect(window, Qt::white);
    painter.fillRect(window.x(), window.y(), window.width(), 40, QColor(0xe8, 0xe8, 0xec));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(0x30, 0x30, 0x38));
    painter.drawText(QRect(window.x(), window.y(), window.width(), 40), Qt::AlignCenter,
                     QStringLiteral("%1 — %2").arg(QString::fromUtf8(screen.title), QString::fromLatin1(screen.appName)));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(window.adjusted(48, 80, -48, -40), Qt::TextWordWrap, QString::fromUtf8(screen.text));
    return buffer;
}

// `clock` is the frame store's: a segment ends when the clock says, so it
// follows the moments, and each day's last segment ends with that day.
void addMoments(Database& database, FrameStore& frames, ManualClock& clock, const QDateTime& now)
{
    std::mt19937 rng(7);
    QList<CaptureRecord> records;
    // Three full working days, and today up to now (at most its last four hours).
    for (int back = 3; back >= 0; --back) {
        const QDate day = now.date().addDays(-back);
        QDateTime from = at(day, 9 * 60);
        QDateTime until = at(day, 17 * 60 + 30);
        if (back == 0) {
            until = now.addSecs(-120);
            from = std::max(until.addSecs(-4 * 3600), QDateTime(day, QTime(0, 0)));
        }
        std::size_t screen = std::size_t(back) % kScreens.size();
        for (QDateTime moment = from; moment < until; moment = moment.addSecs(90 + qint64(rng() % 120))) {
            // A person stays in one window for a while, then moves on.
            if (rng() % 4 == 0)
                screen = rng() % kScreens.size();
            const Screen& s = kScreens[screen];
            CaptureRecord record;
            record.capturedAt = moment;
            record.bundleID = QString::fromLatin1(s.bundleID);
            record.appName = QString::fromLatin1(s.appName);
            record.windowTitle = QString::fromUtf8(s.title);
            if (s.url)
                record.url = QString::fromLatin1(s.url);
            record.source = s.url ? TextSource::accessibility : TextSource::ocr;
            record.text = QString::fromUtf8(s.text);
            record.textHash = fnv1a64(record.text);
            // The last two days with pictures, as Rewind plays them; older
            // moments are text only, as after the pictures' retention.
            if (back <= 1) {
                clock.setNow(moment);
                CapturedFrame frame;
                frame.pixelBuffer = picture(s);
                frame.capturedAt = moment;
                if (const std::optional<FrameRef> ref = frames.append(frame)) {
                    record.segmentID = ref->segmentID;
                    record.frameTime = ref->time;
                }
            }
            records << record;
        }
        if (back <= 1)
            frames.finishSegment();
    }
    database.captures().insertCapture(records);
    std::printf("screens store: %lld moments\n", static_cast<long long>(records.size()));
}

template <std::size_t N>
std::int64_t addMeeting(Database& database, const QDateTime& start, const QString& title, const std::array<Line, N>& lines)
{
    MeetingStore& meetings = database.meetings();
    const std::int64_t id = meetings.insertMeeting(start, QStringLiteral("en-US"));
    QList<TranscriptSegment> segments;
    QDateTime lineAt = start.addSecs(5);
    for (const Line& line : lines) {
        TranscriptSegment segment;
        segment.meetingID = id;
        segment.at = lineAt;
        segment.endAt = lineAt.addSecs(8);
        segment.speaker = QString::fromLatin1(line.speaker);
        segment.text = QString::fromUtf8(line.text);
        segments << segment;
        lineAt = lineAt.addSecs(20);
    }
    meetings.insertTranscriptSegments(segments);
    meetings.endMeeting(id, lineAt);
    meetings.renameMeeting(id, title);
    return id;
}

// A short movie of moving stripes, as the screen recorder writes them.
bool addRecording(Database& database, const QString& folder, const QString& title, const QDateTime& createdAt, int seconds)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("Recording %1.mp4").arg(createdAt.toString(QStringLiteral("yyyy-MM-dd HHmmss"))));
    fileops::Fd file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.valid()) {
        std::fprintf(stderr, "screens store: cannot create %s\n", qPrintable(path));
        return false;
    }
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    constexpr int kRate = 10;
    RecordingWriter writer(std::move(file), path, {kWidth, kHeight, false, false});
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds * kRate; ++i)
        writer.appendVideo(test::gradientFrame(kWidth, kHeight, i * 8, start + std::chrono::milliseconds(i * 1000 / kRate)));
    const QString written = writer.finish();
    if (written.isEmpty()) {
        std::fprintf(stderr, "screens store: the recording %s was not written\n", qPrintable(path));
        return false;
    }
    RecordingRecord record;
    record.title = title;
    record.path = path;
    record.duration = seconds;
    record.bytes = QFileInfo(path).size();
    record.createdAt = createdAt;
    database.recordings().insertRecording(record);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    ::umask(077);
    // The encoders' statistics are noise here; their errors still show.
    av_log_set_level(AV_LOG_ERROR);
    // A GUI application for the fonts the pictures are drawn with; it needs
    // no window.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tavrik"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tavrik"));
    if (qEnvironmentVariableIsEmpty("TAVRIK_DATA_DIR")) {
        // Never the user's own memory.
        std::fprintf(stderr, "screens store: set TAVRIK_DATA_DIR to a new folder\n");
        return 1;
    }
    const QString root = StoragePaths::defaultRoot();
    if (QFileInfo::exists(QDir(root).filePath(StoragePaths::kDatabaseFileName))) {
        std::fprintf(stderr, "screens store: %s already holds a store\n", qPrintable(root));
        return 1;
    }
    StorageSession session(KeychainKey::defaultStore(), [root] { return root; }, Clock::system());
    if (!session.prepare() || !session.database()) {
        std::fprintf(stderr, "screens store: the store did not open: %s\n", qPrintable(session.error().value_or(QString())));
        return 1;
    }
    Database& database = *session.database();
    const QDateTime now = QDateTime::currentDateTime();
    try {
        ManualClock clock(now);
        FrameStore::Options options;
        options.clock = &clock;
        FrameStore frames(session.paths()->segments(), session.database(), std::make_shared<CaptureMetrics>(), *session.segmentCipher(), 0,
                          options);
        addMoments(database, frames, clock, now);
        const QDate yesterday = now.date().addDays(-1);
        addMeeting(database, at(yesterday, 10 * 60), QStringLiteral("Weekly product sync"), kSyncLines);
        const std::int64_t review = addMeeting(database, at(now.date().addDays(-2), 14 * 60 + 30), QStringLiteral("Design review"), kReviewLines);
        database.meetings().saveMeetingSummary(
            review, QStringLiteral("Design review"),
            QStringLiteral("The search field moves to the top and the results list becomes calmer. The empty state gets a "
                           "button that opens Settings, and the recording window's slider is checked in the dark theme."),
            QStringLiteral("Move the search field to the top"), QStringLiteral("Add a button to the empty state\nCheck the slider in dark"),
            QString());
        const QString folder = session.paths()->recordings();
        if (!addRecording(database, folder, QStringLiteral("Screen recording, release checklist walkthrough"), at(yesterday, 15 * 60), 4)
            || !addRecording(database, folder, QStringLiteral("Bug report: invoice export"), at(now.date().addDays(-3), 11 * 60 + 20), 3))
            return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "screens store: %s\n", error.what());
        return 1;
    }
    std::printf("screens store: two meetings and two screen recordings\n");
    return 0;
}
