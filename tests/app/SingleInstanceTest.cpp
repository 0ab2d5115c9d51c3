// The single-instance name and the login item's autostart entry.
#include "platform/PrivateBus.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/instance/SingleInstanceDBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tavrik {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
    }
    void TearDown() override
    {
        m_first.reset();
        m_second.reset();
        for (const char* name : {"first", "second", "caller"})
            QDBusConnection::disconnectFromBus(QLatin1StringView(name));
    }

    QDBusConnection connection(const char* name) { return QDBusConnection::connectToBus(m_bus.address(), QLatin1StringView(name)); }

    static bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(10'000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    std::unique_ptr<SingleInstanceDBus> m_first;
    std::unique_ptr<SingleInstanceDBus> m_second;
};

TEST_F(SingleInstanceTest, SecondCopyFindsTheFirstAndHandsItsFilesOn)
{
    m_first = std::make_unique<SingleInstanceDBus>(connection("first"));
    ASSERT_EQ(m_first->claim(), SingleInstanceDBus::Claim::primary);
    int activations = 0;
    QStringList opened;
    QObject::connect(m_first.get(), &SingleInstanceDBus::activateRequested, [&] { ++activations; });
    QObject::connect(m_first.get(), &SingleInstanceDBus::openFilesRequested, [&](const QStringList& files) { opened << files; });

    m_second = std::make_unique<SingleInstanceDBus>(connection("second"));
    ASSERT_EQ(m_second->claim(), SingleInstanceDBus::Claim::otherRunning);
    EXPECT_FALSE(m_second->isPrimary());

    const QString recording = m_folder.filePath(QStringLiteral("call.m4a"));
    QFile(recording).open(QIODevice::WriteOnly);
    // Both copies live in this process, so the call must not block on itself:
    // it is answered while the event loop below runs.
    QDBusMessage open = QDBusMessage::createMethodCall(QString(SingleInstanceDBus::kServiceName), QString(SingleInstanceDBus::kObjectPath),
                                                       QString(SingleInstanceDBus::kInterface), QStringLiteral("OpenFiles"));
    open << QStringList{recording, QStringLiteral("relative.m4a"), m_folder.filePath(QStringLiteral("missing.m4a")), m_folder.path()};
    connection("caller").asyncCall(open);
    connection("caller").asyncCall(QDBusMessage::createMethodCall(QString(SingleInstanceDBus::kServiceName),
                                                                  QString(SingleInstanceDBus::kObjectPath),
                                                                  QString(SingleInstanceDBus::kInterface), QStringLiteral("Activate")));
    // Calls from one connection arrive in order: OpenFiles has run by now.
    ASSERT_TRUE(waitFor([&] { return activations == 1; }));
    // Only an absolute path of an existing regular file gets through.
    EXPECT_EQ(opened, QStringList{recording});
}

TEST_F(SingleInstanceTest, NothingButActivateAndOpenFilesIsReachable)
{
    m_first = std::make_unique<SingleInstanceDBus>(connection("first"));
    ASSERT_EQ(m_first->claim(), SingleInstanceDBus::Claim::primary);
    QDBusConnection caller = connection("caller");
    for (const char* method : {"deleteLater", "destroyed", "claim", "Quit"}) {
        SCOPED_TRACE(method);
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString(SingleInstanceDBus::kServiceName), QString(SingleInstanceDBus::kObjectPath),
                                           QString(SingleInstanceDBus::kInterface), QLatin1StringView(method));
        QDBusPendingCall pending = caller.asyncCall(call);
        ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
        EXPECT_TRUE(pending.isError());
    }
}

TEST(AutostartEntryTest, ExecLineQuotesWhatTheDesktopWouldSplit)
{
    const struct {
        const char* executable;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tavrik", "/usr/bin/tavrik"},
        {"/opt/My Apps/tavrik", "\"/opt/My Apps/tavrik\""},
        {"/home/a\"b/tavrik", "\"/home/a\\\\\"b/tavrik\""},
        {"/home/100%/tavrik", "/home/100%%/tavrik"},
        {"/home/$HOME/tavrik", "\"/home/\\\\$HOME/tavrik\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(AutostartEntry::quoteExecArgument(QString::fromUtf8(c.executable)), QString::fromUtf8(c.exec));
    }
}

TEST(AutostartEntryTest, EnablingWritesAnEntryThatPassesTheAutostartArgument)
{
    QTemporaryDir config;
    const AutostartEntry entry(QStringLiteral("com.tavrik.Tavrik"), config.path());
    EXPECT_FALSE(entry.isEnabled());
    entry.setEnabled(true, QStringLiteral("/opt/Tavrik/tavrik"));
    EXPECT_TRUE(entry.isEnabled());
    QFile file(config.filePath(QStringLiteral("autostart/com.tavrik.Tavrik.desktop")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=env OMP_THREAD_LIMIT=1 /opt/Tavrik/tavrik --autostart\n"));
    entry.setEnabled(false, QString());
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_FALSE(file.exists());
}

} // namespace
} // namespace tavrik
