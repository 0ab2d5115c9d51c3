// The application's desktop entry: its quick actions are exactly the
// application's actions, and each one's launch reaches the running copy.
#include "app/AppIntents.h"
#include "app/WindowManager.h"
#include "platform/PrivateBus.h"
#include "platform/instance/SingleInstanceDBus.h"
#include "platform/intents/ApplicationActionsDBus.h"
#include "storage/StoragePaths.h"
#include "support/AppProcess.h"

#include <QDBusConnection>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Group = QMap<QString, QString>;

// The groups of a desktop entry by name; comments and blank lines skipped.
QMap<QString, Group> readEntry(const QString& path)
{
    QMap<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            groups[current];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            groups[current].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

TEST(DesktopEntryTest, ListsExactlyTheApplicationsActionsEachLaunchingItsOwn)
{
    const QMap<QString, Group> groups = readEntry(QStringLiteral(TAVRIK_DESKTOP_ENTRY));
    ASSERT_TRUE(groups.contains(QStringLiteral("Desktop Entry"))) << TAVRIK_DESKTOP_ENTRY;
    const Group& main = groups[QStringLiteral("Desktop Entry")];
    EXPECT_EQ(main.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.value(QStringLiteral("Name")), QStringLiteral("Tavrik"));
    EXPECT_FALSE(main.value(QStringLiteral("Exec")).isEmpty());
    // Activation goes through the program, not through a bus service file.
    EXPECT_FALSE(main.contains(QStringLiteral("DBusActivatable")));

    const QStringList listed = main.value(QStringLiteral("Actions")).split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(listed, AppIntents::kActions);
    QStringList groupsOfActions;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (group.key().startsWith(QStringLiteral("Desktop Action ")))
            groupsOfActions << group.key().mid(15);
    }
    EXPECT_EQ(QSet<QString>(groupsOfActions.begin(), groupsOfActions.end()), QSet<QString>(listed.begin(), listed.end()));

    WindowManager windows;
    AppIntents intents([] { return std::shared_ptr<Database>(); }, windows);
    for (const QString& action : listed) {
        SCOPED_TRACE(action.toStdString());
        const Group& group = groups[QStringLiteral("Desktop Action ") + action];
        EXPECT_FALSE(group.value(QStringLiteral("Name")).isEmpty());
        EXPECT_TRUE(group.value(QStringLiteral("Exec")).endsWith(QStringLiteral(" --action ") + action));
        // The application knows the name the entry passes.
        int answers = 0;
        EXPECT_TRUE(intents.perform({action, {}, false}, [&answers](const QString&) { ++answers; }));
        EXPECT_EQ(answers, 1);
    }
}

// A launch with --action while Tavrik runs: the running copy (here this test,
// owning the name on a private bus) is asked to run it, and the launch ends.
TEST(DesktopEntryTest, ActionLaunchHandsTheActionToTheRunningCopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrivateBus bus;
    if (!bus.start(folder.path()))
        GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
    const struct Case {
        const char* action;
        bool known;
    } cases[] = {{"open-rewind", true}, {"no-such-action", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const QString connectionName = QStringLiteral("running-") + QString::fromLatin1(c.action);
        {
            SingleInstanceDBus running(QDBusConnection::connectToBus(bus.address(), connectionName));
            ApplicationActionsDBus actions(running);
            QList<ApplicationActions::Request> received;
            actions.setHandler([&](const ApplicationActions::Request& request, ApplicationActions::Respond respond) {
                received << request;
                if (c.known)
                    respond({});
                return c.known;
            });
            ASSERT_EQ(running.claim(), SingleInstanceDBus::Claim::primary);

            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
            environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), folder.filePath(QStringLiteral("data")));
            test::AppProcess launch(environment);
            ASSERT_TRUE(launch.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--action"), QString::fromLatin1(c.action)}));
            ASSERT_TRUE(launch.waitForExit()) << launch.log().toStdString();
            EXPECT_EQ(launch.exitCode(), 0);

            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.first().action, QString::fromLatin1(c.action));
            EXPECT_FALSE(received.first().answerExpected) << "the running copy shows the answer itself";
            EXPECT_EQ(launch.log().contains(QStringLiteral("did not run the action")), !c.known) << launch.log().toStdString();
        }
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

} // namespace
} // namespace tavrik
