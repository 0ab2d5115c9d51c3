// The screen-capture probe against a real X server.
#include "platform/x11/ScreenCaptureAccessX11.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::XvfbSession;

TEST(ScreenCaptureAccessX11Test, ADisplayThatAnswersCanBeCapturedAndNoDisplayCannot)
{
    const auto x = XvfbSession::start({.width = 64, .height = 48, .windowManager = false});
    if (!x->isRunning())
        GTEST_SKIP() << x->skipReason().toStdString();

    EXPECT_TRUE(ScreenCaptureAccessX11(x->display()).canCapture());
    EXPECT_TRUE(ScreenCaptureAccessX11().canCapture()) << "the session's $DISPLAY";
    // A display number nobody serves.
    EXPECT_FALSE(ScreenCaptureAccessX11(QStringLiteral(":4095")).canCapture());

    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_FALSE(ScreenCaptureAccessX11().canCapture());
    qputenv("DISPLAY", display);
}

} // namespace
} // namespace tavrik
