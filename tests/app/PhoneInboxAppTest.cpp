// The phone inbox inside the running application state: a recording the
// phone drops into Downloads becomes a notice of the desktop's notification
// daemon (a stand-in on a private bus), a forged answer does nothing, and
// only "Import" hands the file to the meeting importer.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/Notifier.h"
#include "app/PhoneServices.h"
#include "meetings/import/MeetingImporter.h"
#include "meetings/import/MeetingPackage.h"
#include "platform/PrivateBus.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "support/FakeNotificationServer.h"
#include "support/MediaFixtures.h"
#include "support/XvfbSession.h"
#include "AppStateFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::FakeNotificationServer;
using namespace std::chrono_literals;

class PhoneInboxAppTest : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        if (!test::haveFfmpeg())
            GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)";
        AppStateFixture::SetUp();
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
        m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("server")));
        ASSERT_TRUE(m_server.registerOn(*m_serverBus));
        m_center = std::make_unique<NotificationCenterDBus>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        m_notifier = std::make_unique<Notifier>(*m_settings, *m_center);
        m_notifier->registerCategories();

        AppEnvironment environment = quietEnvironment();
        m_downloads = environment.phoneInboxFolder;
        m_state = makeState(std::move(environment));
        ASSERT_TRUE(m_state->prepareStorage());
        m_state->startPipeline();
        m_state->applySettings();
        // What the application delegate does with an answer to the inbox's notice.
        QObject::connect(m_notifier.get(), &Notifier::responded, m_notifier.get(), [this](const NotificationResponse& response) {
            if (response.category == Notifier::kPhoneInboxCategory)
                m_state->phone().answer(response);
        });
    }

    void TearDown() override
    {
        m_state.reset();
        m_notifier.reset();
        m_center.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_serverBus)
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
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
    bool answer(uint id, QLatin1StringView action) { return m_serverBus->send(FakeNotificationServer::actionInvoked(id, QString(action))); }

    PrivateBus m_bus;
    FakeNotificationServer m_server;
    std::unique_ptr<QDBusConnection> m_serverBus;
    std::unique_ptr<NotificationCenterDBus> m_center;
    std::unique_ptr<Notifier> m_notifier;
    QString m_downloads;
    std::unique_ptr<AppState> m_state;
};

TEST_F(PhoneInboxAppTest, ARecordingFromThePhoneIsImportedOnlyWhenThePersonSaysImport)
{
    MeetingPackage package;
    package.title = QStringLiteral("Harbour walk");
    package.startedAt = QDateTime(QDate(2025, 3, 6), QTime(16, 0), Qt::UTC);
    package.duration = 1;
    package.source = QStringLiteral("phone");
    const QString staged = m_folder.filePath(QStringLiteral("staged.m4a"));
    const QString error =
        test::runFfmpeg(test::tone(1)
                        + QStringList{QStringLiteral("-metadata"), QStringLiteral("comment=") + package.metadataValue(),
                                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"), staged});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    {
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(m_clock.now(), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::rename(staged, m_downloads + QStringLiteral("/Harbour walk.m4a")));
    deliverEvents();

    // The first look comes 10 s after the start, the settle wait a second later.
    pass(12s);
    ASSERT_TRUE(test::waitUntil([&] {
        deliverEvents();
        return !m_server.calls.isEmpty();
    })) << "the recording is offered";
    const test::NotifyCall& notice = m_server.calls.last();
    EXPECT_EQ(notice.summary, QStringLiteral("A recording from your phone"));
    EXPECT_TRUE(notice.body.contains(QStringLiteral("Harbour walk"))) << notice.body.toStdString();
    EXPECT_TRUE(notice.body.contains(QStringLiteral("Harbour walk.m4a"))) << notice.body.toStdString();
    EXPECT_TRUE(notice.actions.contains(QString(Notifier::kPhoneInboxImportAction)));
    EXPECT_TRUE(notice.actions.contains(QString(Notifier::kPhoneInboxNotNowAction)));
    const uint id = m_server.nextID; // the id the daemon gave the notice
    EXPECT_FALSE(MeetingImporter::shared().isRunning());
    EXPECT_EQ(MeetingImporter::shared().status().state, MeetingImporter::Status::State::idle) << "nothing is imported unasked";

    // An answer to a notice that was never ours changes nothing.
    ASSERT_TRUE(answer(id + 7, Notifier::kPhoneInboxImportAction));
    pass(3s);
    EXPECT_EQ(MeetingImporter::shared().status().state, MeetingImporter::Status::State::idle);

    ASSERT_TRUE(answer(id, Notifier::kPhoneInboxImportAction));
    // Without a transcription model the importer says so: the file reached it.
    ASSERT_TRUE(test::waitUntil([&] {
        pass(500ms);
        return MeetingImporter::shared().status().state != MeetingImporter::Status::State::idle;
    }));
    EXPECT_TRUE(QFile::exists(m_downloads + QStringLiteral("/Harbour walk.m4a"))) << "the file stays in Downloads";
}

} // namespace
} // namespace tavrik
