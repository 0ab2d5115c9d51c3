// The phone inbox over a real folder watched with inotify, recordings made by
// the ffmpeg tool with a meeting package in their metadata, a real encrypted
// store, a hand-driven clock and a stand-in importer.

#include "phone/PhoneInbox.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "platform/files/FolderWatchFake.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Offer = PhoneInbox::Offer;

#define REQUIRE_FFMPEG()                                                                                                                   \
    if (!test::haveFfmpeg())                                                                                                               \
    GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)"

class PhoneInboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_downloads.isValid() && m_staging.isValid());
        m_database = std::make_shared<Database>(m_staging.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    std::unique_ptr<PhoneInbox> makeInbox(bool inlineReads = true)
    {
        PhoneInbox::Services services;
        services.clock = &m_clock;
        services.folder = m_downloads.path();
        // Inline, the package is read when the settle wait ends and its
        // answer is back after one turn of the event loop.
        if (inlineReads)
            services.runner = [](std::function<void()> work) { work(); };
        services.importerBusy = [this] { return m_busy; };
        services.importRecording = [this](const QString& path) {
            m_imported.append(QFileInfo(path).fileName());
            m_busy = true;
        };
        services.offer = [this](const Offer& offer) { m_offers.append(offer); };
        return std::make_unique<PhoneInbox>(std::move(services));
    }

    static MeetingPackage package(const QString& title, const QDateTime& startedAt)
    {
        MeetingPackage package;
        package.title = title;
        package.startedAt = startedAt;
        package.duration = 1;
        package.source = u"phone"_s;
        return package;
    }

    // A short recording made outside Downloads, carrying `package`.
    QString make(const QString& name, const std::optional<MeetingPackage>& package)
    {
        QStringList arguments = test::tone(1);
        if (package)
            arguments << u"-metadata"_s << (u"comment="_s + package->metadataValue());
        const QString path = m_staging.filePath(name);
        const QString error = test::runFfmpeg(arguments + QStringList{u"-c:a"_s, u"aac"_s, u"-f"_s, u"ipod"_s, path});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    // Moves a made file into Downloads in one step, as a finished transfer
    // lands, dated `modified` when given.
    QString land(const QString& made, const QString& relative, const QDateTime& modified = {})
    {
        if (modified.isValid()) {
            QFile file(made);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        const QString path = m_downloads.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::rename(made, path));
        deliverEvents();
        return path;
    }

    static void deliverEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Moves the clock in tenths of a second, letting queued work run between.
    void pass(std::chrono::milliseconds total)
    {
        for (std::chrono::milliseconds done = 0ms; done < total; done += 100ms) {
            m_clock.advance(std::min<std::chrono::milliseconds>(100ms, total - done));
            deliverEvents();
        }
    }

    QStringList offeredBodies() const
    {
        QStringList bodies;
        for (const Offer& offer : m_offers)
            bodies.append(offer.body);
        return bodies;
    }

    QTemporaryDir m_downloads;
    QTemporaryDir m_staging;
    std::shared_ptr<Database> m_database;
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    bool m_busy = false;
    QStringList m_imported;
    QList<Offer> m_offers;
    const QDateTime m_start{QDate(2026, 3, 2), QTime(9, 30), Qt::UTC};
};

TEST_F(PhoneInboxTest, ARecordingIsOfferedAboutThreeSecondsAfterItLandsAndImportedOnlyOnImport)
{
    REQUIRE_FFMPEG();
    const QString made = make(u"made.m4a"_s, package(u"Team sync"_s, m_start));
    auto inbox = makeInbox(false); // the package is read on the pool, as in the application
    inbox->start(m_database);
    pass(10s);

    const QString path = land(made, u"Team sync.m4a"_s);
    pass(2900ms);
    EXPECT_TRUE(m_offers.isEmpty()) << "two seconds of change delay and one of settling";
    pass(100ms);
    QDeadlineTimer deadline(10'000);
    while (m_offers.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(m_offers.size(), 1);
    const Offer offer = m_offers.front();
    EXPECT_EQ(offer.title, u"A recording from your phone"_s);
    EXPECT_EQ(offer.body, u"Team sync\nTeam sync.m4a"_s);
    EXPECT_TRUE(offer.identifier.startsWith(u"tavrik.phoneInbox."_s));

    pass(30s);
    EXPECT_TRUE(m_imported.isEmpty()) << "nothing is imported unasked";
    inbox->accept(u"tavrik.phoneInbox.forged"_s);
    inbox->decline(offer.identifier + u"x"_s);
    EXPECT_TRUE(m_imported.isEmpty()) << "an answer to an offer never made is ignored";
    inbox->accept(offer.identifier);
    EXPECT_EQ(m_imported, QStringList{u"Team sync.m4a"_s});
    m_busy = false;
    inbox->accept(offer.identifier);
    EXPECT_EQ(m_imported.size(), 1) << "one answer per offer";
    EXPECT_TRUE(QFileInfo::exists(path)) << "the file stays in Downloads";
}

TEST_F(PhoneInboxTest, AFileStillGrowingIsLookedAtAgainThreeSecondsLater)
{
    REQUIRE_FFMPEG();
    QFile source(make(u"made.m4a"_s, package(u"Long call"_s, m_start)));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    auto inbox = makeInbox();
    inbox->start(m_database);
    pass(10s);

    QFile growing(m_downloads.filePath(u"Long call.m4a"_s));
    ASSERT_TRUE(growing.open(QIODevice::WriteOnly));
    growing.write(bytes.left(bytes.size() / 2));
    growing.flush();
    deliverEvents();
    pass(2500ms); // listed at 2 s with half the bytes
    growing.write(bytes.mid(bytes.size() / 2));
    growing.close();
    pass(3400ms); // the size moved at 3 s; the next scan lists at 6 s
    EXPECT_TRUE(m_offers.isEmpty());
    pass(1100ms); // and settles at 7 s
    EXPECT_EQ(offeredBodies(), QStringList{u"Long call\nLong call.m4a"_s});
}

TEST_F(PhoneInboxTest, OnlyRecentPhoneRecordingsWithSomethingInThemAreCandidates)
{
    const QDateTime cutoff = m_clock.now().addSecs(-PhoneInbox::kAgeLimitSeconds);
    struct Case {
        const char* name;
        QDateTime modified;
        QByteArray bytes;
        bool candidate;
    };
    const Case cases[] = {
        {"a.m4a", m_clock.now(), "x", true},       {"b.M4A", m_clock.now(), "x", true},
        {"c.TAVRIK", m_clock.now(), "x", true},    {"d.mp3", m_clock.now(), "x", false},
        {"e.wav", m_clock.now(), "x", false},      {"f.mov", m_clock.now(), "x", false},
        {"g.m4a.part", m_clock.now(), "x", false}, {"empty.m4a", m_clock.now(), "", false},
        {"at-the-limit.m4a", cutoff, "x", false},  {"a-second-inside.m4a", cutoff.addSecs(1), "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(m_staging.filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(c.modified, QFileDevice::FileModificationTime));
        file.close();
        const std::optional<PhoneInbox::Candidate> found = PhoneInbox::candidate(QFileInfo(file.fileName()), cutoff);
        ASSERT_EQ(found.has_value(), c.candidate);
        if (found) {
            EXPECT_EQ(found->size, 1);
            EXPECT_EQ(found->modified, c.modified);
            EXPECT_EQ(found->key, PhoneInbox::key(file.fileName(), 1, c.modified));
        }
    }

    const QDateTime whole = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);
    EXPECT_EQ(PhoneInbox::key(u"/d/a.m4a"_s, 42, whole), u"/d/a.m4a|42|1765000000.0"_s);
    EXPECT_EQ(PhoneInbox::key(u"/d/a.m4a"_s, 42, whole.addMSecs(250)), u"/d/a.m4a|42|1765000000.25"_s);
}

TEST_F(PhoneInboxTest, HiddenNestedAndPackagelessFilesAndStoredMeetingsArePassedOver)
{
    REQUIRE_FFMPEG();
    // Starts one second either side of a stored meeting's are the same
    // recording; a millisecond further is another.
    struct Case {
        QString name;
        qint64 storedOffsetMs;
        bool offered;
    };
    const Case cases[] = {{u"before.m4a"_s, -1000, false},
                          {u"after.m4a"_s, 1000, false},
                          {u"just-after.m4a"_s, 1001, true},
                          {u"just-before.m4a"_s, -1001, true}};
    auto inbox = makeInbox();
    inbox->start(m_database);
    int hour = 0;
    for (const Case& c : cases) {
        const QDateTime startedAt = m_start.addSecs(3600 * hour++);
        m_database->meetings().insertMeeting(startedAt.addMSecs(c.storedOffsetMs), u"en-US"_s);
        land(make(c.name, package(c.name, startedAt)), c.name);
    }
    land(make(u"hidden.m4a"_s, package(u"hidden"_s, m_start.addDays(1))), u".hidden.m4a"_s);
    land(make(u"nested.m4a"_s, package(u"nested"_s, m_start.addDays(2))), u"Phone/nested.m4a"_s);
    land(make(u"music.m4a"_s, std::nullopt), u"music.m4a"_s);
    pass(20s);

    QStringList offered;
    for (const Case& c : cases)
        if (c.offered)
            offered.append(c.name + u"\n"_s + c.name);
    QStringList bodies = offeredBodies();
    bodies.sort();
    offered.sort();
    EXPECT_EQ(bodies, offered);
}

TEST_F(PhoneInboxTest, AcceptedRecordingsGoOldestFirstOneImportAtATime)
{
    REQUIRE_FFMPEG();
    auto inbox = makeInbox();
    inbox->start(m_database);
    const QDateTime now = m_clock.now();
    land(make(u"newer.m4a"_s, package(u"Newer"_s, m_start.addSecs(60))), u"newer.m4a"_s, now.addSecs(-10));
    land(make(u"older.m4a"_s, package(u"Older"_s, m_start)), u"older.m4a"_s, now.addSecs(-20));
    pass(20s);
    ASSERT_EQ(offeredBodies(), (QStringList{u"Older\nolder.m4a"_s, u"Newer\nnewer.m4a"_s}));

    m_busy = true; // another import is running
    for (const Offer& offer : m_offers)
        inbox->accept(offer.identifier);
    pass(5s);
    EXPECT_TRUE(m_imported.isEmpty());
    m_busy = false;
    pass(2s);
    EXPECT_EQ(m_imported, QStringList{u"older.m4a"_s});
    pass(5s);
    EXPECT_EQ(m_imported.size(), 1) << "the second waits for the first";
    m_busy = false;
    pass(2s);
    EXPECT_EQ(m_imported, (QStringList{u"older.m4a"_s, u"newer.m4a"_s}));
}

TEST_F(PhoneInboxTest, StoppingDropsUnansweredOffersButRemembersWhatWasDealtWith)
{
    REQUIRE_FFMPEG();
    auto inbox = makeInbox();
    inbox->start(m_database);
    land(make(u"declined.m4a"_s, package(u"Declined"_s, m_start)), u"declined.m4a"_s);
    land(make(u"open.m4a"_s, package(u"Open"_s, m_start.addSecs(60))), u"open.m4a"_s);
    pass(20s);
    ASSERT_EQ(m_offers.size(), 2);
    const QList<Offer> first = m_offers;
    inbox->decline(first[m_offers[0].body.startsWith(u"Declined"_s) ? 0 : 1].identifier);

    inbox->stop();
    EXPECT_FALSE(inbox->isWatching());
    inbox->start(m_database);
    m_offers.clear();
    pass(20s);
    EXPECT_EQ(offeredBodies(), QStringList{u"Open\nopen.m4a"_s}) << "offered anew; the declined one stays handled";
    for (const Offer& old : first)
        inbox->accept(old.identifier);
    EXPECT_TRUE(m_imported.isEmpty()) << "offers from before the stop are gone";
}

TEST_F(PhoneInboxTest, AFolderThatCannotBeWatchedSchedulesNothingUntilTheNextStart)
{
    FolderWatchFake watches;
    PhoneInbox::Services services;
    services.clock = &m_clock;
    services.folder = m_downloads.path();
    services.watchFolder = watches.factory();
    PhoneInbox inbox(std::move(services));

    watches.failing = true;
    inbox.start(m_database);
    EXPECT_FALSE(inbox.isWatching());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);

    watches.failing = false;
    inbox.start(m_database);
    EXPECT_TRUE(inbox.isWatching());
    EXPECT_EQ(m_clock.pendingTimerCount(), 1u);
    inbox.start(m_database);
    EXPECT_EQ(watches.watched.size(), 2) << "a start while watching only replaces the database";
    EXPECT_EQ(m_clock.pendingTimerCount(), 1u);
    inbox.stop();
    EXPECT_FALSE(watches.isWatching());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace tavrik
