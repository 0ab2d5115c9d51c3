// The tray popover on a private X display with a window manager: it takes
// the focus when it opens, and closes when the focus goes elsewhere, without
// the click that moved the focus opening it again. The program starts the
// display, then runs its tests in a copy of itself connected to it.
#include "app/StatusItemFixture.h"

#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/WindowVisibility.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

using StatusPopoverX11Test = StatusItemFixture;

TEST_F(StatusPopoverX11Test, OpensWithTheFocusAndClosesWhenItGoesElsewhere)
{
    m_controller->togglePopover();
    QQuickWindow* popover = m_controller->popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(test::waitUntil([&] { return popover->isExposed() && popover->isActive(); })) << "the popover takes the focus";
    EXPECT_TRUE(m_controller->visibility().isVisible());

    // The user clicks another window.
    QWindow other;
    other.setGeometry(100, 100, 300, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return !m_controller->isShown(); })) << "transient: losing the focus closes it";
    EXPECT_FALSE(m_controller->visibility().isVisible());

    // The click on the icon that took the focus arrives just after: it
    // leaves the popover closed; a later click opens it again.
    m_controller->togglePopover();
    EXPECT_FALSE(m_controller->isShown());
    m_clock.advance(std::chrono::seconds(1));
    m_controller->togglePopover();
    EXPECT_TRUE(m_controller->isShown());
    EXPECT_EQ(m_controller->popover(), popover);
    ASSERT_TRUE(test::waitUntil([&] { return popover->isActive(); }));

    // And a click on the icon while it is open closes it.
    m_controller->togglePopover();
    EXPECT_FALSE(m_controller->isShown());
    EXPECT_FALSE(m_controller->visibility().isVisible());
}

TEST_F(StatusPopoverX11Test, WithoutATrayItOpensAtThePointerOnItsScreen)
{
    m_controller->togglePopover();
    QQuickWindow* popover = m_controller->popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(test::waitUntil([&] { return popover->isExposed(); }));
    const QRect screen = popover->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(popover->geometry())) << "on the screen";
    EXPECT_LE(std::abs(popover->geometry().center().x() - QCursor::pos().x()), popover->width() / 2 + 1) << "under the pointer";
    m_controller->closePopover();
}

} // namespace
} // namespace tavrik

namespace {
constexpr char kOnDisplay[] = "TAVRIK_TEST_ON_XVFB";
}

int main(int argc, char** argv)
{
    ::umask(077);
    if (qEnvironmentVariableIsEmpty(kOnDisplay)) {
        QCoreApplication app(argc, argv);
        const auto display = tavrik::test::XvfbSession::start();
        if (!display->isRunning()) {
            std::printf("skipped: %s\n", qPrintable(display->skipReason()));
            return 77;
        }
        QProcess tests;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kOnDisplay), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        tests.setProcessEnvironment(environment);
        tests.setProcessChannelMode(QProcess::ForwardedChannels);
        tests.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!tests.waitForFinished(-1) || tests.exitStatus() != QProcess::NormalExit)
            return 1;
        return tests.exitCode();
    }
    QApplication app(argc, argv);
    // As the application does, so the popover's controls take the design system's look.
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
