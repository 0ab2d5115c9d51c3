// The Life page inside the running application state on a private X display:
// an hour of the days grid clicked with the pointer opens Rewind there, and
// the answer to an overdue-promise notice brings up the open loops.

#include "app/AppDelegate.h"
#include "app/HomeServices.h"
#include "app/Notifier.h"
#include "app/WindowManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "platform/PrivateBus.h"
#include "platform/instance/SingleInstanceDBus.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "support/FakeNotificationServer.h"
#include "support/QuickClick.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/home/HomeModel.h"
#include "ui/pages/LifeModel.h"
#include "ui/rewind/TimelineViewModel.h"
#include "AppStateFixture.h"

#include <QDBusConnection>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrik {
namespace {

using Kind = WindowManager::Kind;
using test::pause;
using test::waitUntil;

test::XvfbSession* display = nullptr;

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC();

class LifePageX11Test : public test::AppStateFixture {
protected:
    LifePageX11Test()
        : AppStateFixture(kNow)
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        AppStateFixture::SetUp();
    }

    void TearDown() override
    {
        if (m_state)
            m_windows.discard(Kind::home);
        pause(100);
        m_delegate.reset();
        m_state.reset();
    }

    QQuickWindow* home() const { return m_windows.window(Kind::home); }

    bool homeShown() const
    {
        QQuickWindow* window = home();
        return window && waitUntil([window] { return window->isExposed(); });
    }

    // The pointer clicks `at` (item coordinates) as a person would.
    bool click(const QQuickItem& item, QPointF at) const
    {
        pause(150);
        const QPoint global = item.window()->mapToGlobal(item.mapToScene(at).toPoint());
        return display->movePointer(global) && display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(LifePageX11Test, AnHourOfTheDaysGridOpensRewindAtItsMiddle)
{
    m_state = makeState(quietEnvironment());
    ASSERT_TRUE(m_state->prepareStorage());
    QList<CaptureRecord> captures;
    for (const int minute : {5, 20, 40}) {
        CaptureRecord record;
        record.capturedAt = QDateTime(QDate(2026, 3, 10), QTime(9, minute), Qt::LocalTime).toUTC();
        record.bundleID = QStringLiteral("org.example.editor");
        record.appName = QStringLiteral("Editor");
        record.text = QStringLiteral("harbour plans");
        captures.append(record);
    }
    m_state->database()->captures().insertCapture(captures);

    m_windows.showHome(HomeSection::life);
    ASSERT_TRUE(homeShown());
    // Today's row is the one whose ninth hour holds the three captures.
    QQuickItem* today = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pause(50);
        QList<QQuickItem*> queue{home()->contentItem()};
        while (!queue.isEmpty() && !today) {
            QQuickItem* item = queue.takeFirst();
            if (item->objectName() == QLatin1String("hourCells") && item->isVisible()
                && item->property("hours").toList().value(9).toInt() == 3)
                today = item;
            queue += item->childItems();
        }
        return today != nullptr;
    })) << "the days tab shows today's hours";

    ASSERT_TRUE(click(*today, {today->width() * 9.5 / 24, today->height() / 2}));
    ASSERT_TRUE(waitUntil([&] { return m_state->home().model().section() == HomeSection::rewind; })) << "the click opens Rewind";
    const TimelineViewModel& timeline = m_state->timelineModel();
    const QDateTime middle = QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::LocalTime).toUTC();
    EXPECT_TRUE(waitUntil([&] { return timeline.pendingJump() == middle || timeline.playhead() == middle; }))
        << "Rewind goes to half past nine";
}

TEST_F(LifePageX11Test, AnsweringTheOverduePromiseNoticeShowsTheOpenLoops)
{
    PrivateBus bus;
    if (!bus.start(m_folder.path()))
        GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("server"));
    test::FakeNotificationServer server;
    ASSERT_TRUE(server.registerOn(serverBus));
    {
        NotificationCenterDBus center(QDBusConnection::connectToBus(bus.address(), QStringLiteral("client")));
        Notifier notifier(*m_settings, center);
        SingleInstanceDBus instance(QDBusConnection::connectToBus(bus.address(), QStringLiteral("instance")));

        m_state = makeState(quietEnvironment());
        m_delegate = std::make_unique<AppDelegate>(instance);
        m_delegate->finishLaunching(*m_state, &notifier);
        ASSERT_TRUE(m_state->database());
        m_windows.close(Kind::home);
        LifeModel& life = m_state->home().life();
        ASSERT_EQ(life.tab(), LifeModel::Tab::days);

        notifier.post(QStringLiteral("A promise is past due"), QStringLiteral("Send the harbour plans"), QStringLiteral("loops"),
                      QString(Notifier::kLoopsCategory));
        ASSERT_TRUE(waitUntil([&] { return !server.calls.isEmpty(); }));
        ASSERT_TRUE(serverBus.send(test::FakeNotificationServer::actionInvoked(server.nextID, QStringLiteral("default"))));

        ASSERT_TRUE(waitUntil([&] { return m_windows.isVisible(Kind::home); })) << "the answer brings up the home window";
        EXPECT_EQ(m_state->home().model().section(), HomeSection::life);
        EXPECT_EQ(life.tab(), LifeModel::Tab::openLoops);
        EXPECT_TRUE(waitUntil([&] {
            pause(50);
            return test::findNamed(home()->contentItem(), QStringLiteral("openLoopsSearch")) != nullptr;
        })) << "the page shows its open-loops tab";

        m_windows.discard(Kind::home);
        pause(100);
        m_delegate.reset();
        m_state.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("instance"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({1600, 1000, true});
    tavrik::display = session.get();
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    tavrik::ds::useControlStyle();
    return tavrik::test::runGuiTests(argc, argv, *session);
}
