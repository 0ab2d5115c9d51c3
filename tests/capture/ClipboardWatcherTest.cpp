#include "capture/ClipboardWatcher.h"
#include "database/CaptureStore.h"

#include "capture/CaptureTestSupport.h"
#include "platform/clipboard/ClipboardX11.h"
#include "support/XvfbSession.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

class ClipboardWatcherTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_windows->setActiveWindow(editor());
    }

    static DesktopWindow editor()
    {
        return DesktopWindow{
            1, 7, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), QStringLiteral("notes.txt"), QRect(0, 0, 800, 600),
            0};
    }

    std::unique_ptr<ClipboardWatcher> makeWatcher(std::shared_ptr<Clipboard> clipboard)
    {
        auto watcher = std::make_unique<ClipboardWatcher>(std::move(clipboard), m_windows, m_clock, 100);
        watcher->isEnabled = [this] { return m_enabled; };
        watcher->excluded = [] { return QSet<QString>{QStringLiteral("org.keepassxc.KeePassXC")}; };
        watcher->database = [this] { return m_database; };
        watcher->pauseReason = [this] { return m_pause; };
        return watcher;
    }

    QStringList stored()
    {
        m_watcher->waitForWrites();
        QStringList texts;
        m_database->captures().allCaptures([&](const CaptureRecord& r) {
            EXPECT_EQ(r.source, TextSource::clipboard);
            EXPECT_EQ(r.windowTitle, QStringLiteral("Copied"));
            EXPECT_FALSE(r.segmentID);
            EXPECT_EQ(r.textHash, fnv1a64(r.text));
            texts << r.bundleID + u':' + r.text;
        });
        return texts;
    }

    ManualClock m_clock;
    std::shared_ptr<WindowListFake> m_windows = std::make_shared<WindowListFake>();
    std::shared_ptr<ClipboardFake> m_clipboard = std::make_shared<ClipboardFake>();
    std::unique_ptr<ClipboardWatcher> m_watcher;
    bool m_enabled = true;
    std::optional<PauseReason> m_pause;
};

TEST_F(ClipboardWatcherTest, StoresWhatMayBeStoredOncePerCopy)
{
    m_watcher = makeWatcher(m_clipboard);
    m_watcher->start();
    const auto copyAndTick = [&](std::optional<QString> text, QStringList formats = {QStringLiteral("text/plain")}) {
        m_clipboard->copy(std::move(text), std::move(formats));
        m_clock.advance(ClipboardWatcher::kInterval);
    };

    copyAndTick(QStringLiteral("  meeting at noon\n"));
    copyAndTick(QStringLiteral("meeting at noon")); // the same text again is a new copy
    m_clock.advance(ClipboardWatcher::kInterval * 3); // no change: nothing
    copyAndTick(QStringLiteral(" ab ")); // two characters
    copyAndTick(QStringLiteral(" abc "));
    copyAndTick(std::nullopt, {QStringLiteral("image/png")});
    copyAndTick(QStringLiteral("card 4111 1111 1111 1111")); // would be redacted: dropped whole
    copyAndTick(QStringLiteral("hunter2-long"), {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")});
    copyAndTick(QStringLiteral("copied inside Tavrik"), {QStringLiteral("text/plain"), ClipboardWatcher::kOwnContentType});
    copyAndTick(QString(30000, u'z'));

    const QStringList texts = stored();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], QStringLiteral("org.gnome.TextEditor:meeting at noon"));
    EXPECT_EQ(texts[1], QStringLiteral("org.gnome.TextEditor:meeting at noon"));
    EXPECT_EQ(texts[2], QStringLiteral("org.gnome.TextEditor:abc"));
    EXPECT_EQ(texts[3], QStringLiteral("org.gnome.TextEditor:") + QString(20000, u'z'));
}

TEST_F(ClipboardWatcherTest, NothingIsStoredWhilePrivacyOrSettingsSayNo)
{
    m_watcher = makeWatcher(m_clipboard);
    const auto copyAndTick = [&](const QString& text) {
        m_clipboard->copy(text);
        m_watcher->tick();
    };

    m_enabled = false;
    copyAndTick(QStringLiteral("copied while disabled"));
    m_enabled = true;
    m_watcher->tick(); // switched on before the next copy: the old copy stays unseen
    for (const PauseReason reason :
         {PauseReason::privateWindow, PauseReason::secureField, PauseReason::screenLocked, PauseReason::excludedApp}) {
        m_pause = reason;
        copyAndTick(QStringLiteral("copied during a privacy pause"));
    }
    m_pause = PauseReason::idle; // not a privacy reason
    copyAndTick(QStringLiteral("copied while idle"));
    m_pause.reset();

    m_windows->setActiveWindow(DesktopWindow{2, 9, QStringLiteral("firefox"), QStringLiteral("Firefox"),
                                             QStringLiteral("Bank — Mozilla Firefox Private Browsing"), QRect(0, 0, 800, 600), 0});
    copyAndTick(QStringLiteral("copied in a private window"));
    m_windows->setActiveWindow(DesktopWindow{3, 10, QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"),
                                             QStringLiteral("db"), QRect(0, 0, 800, 600), 0});
    copyAndTick(QStringLiteral("copied in an excluded app"));
    m_windows->setActiveWindow(DesktopWindow{4, 100, QStringLiteral("com.tavrik.Tavrik"), QStringLiteral("Tavrik"),
                                             QStringLiteral("Search"), QRect(0, 0, 800, 600), 0});
    copyAndTick(QStringLiteral("copied in Tavrik itself"));
    m_windows->setActiveWindow(std::nullopt);
    copyAndTick(QStringLiteral("nothing in front"));
    // The store closes only after the write in flight, as at quit; reopening
    // it while that write still runs would race two openers of one file.
    m_watcher->waitForWrites();
    m_database.reset();
    m_windows->setActiveWindow(editor());
    copyAndTick(QStringLiteral("storage not open"));

    m_database = std::make_shared<Database>(folder() + QStringLiteral("/tavrik.sqlite"), std::nullopt);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("org.gnome.TextEditor:copied while idle")});
}

// ---- The real X11 clipboard --------------------------------------------------

class ClipboardX11Test : public ClipboardWatcherTest {
protected:
    void SetUp() override
    {
        ClipboardWatcherTest::SetUp();
        m_x = test::XvfbSession::start({640, 480, false});
        if (!m_x->isRunning())
            GTEST_SKIP() << m_x->skipReason().toStdString();
        m_x11 = std::make_shared<ClipboardX11>();
        m_watcher = makeWatcher(m_x11);
    }

    void TearDown() override
    {
        for (auto& owner : m_owners) {
            owner->write("quit\n");
            owner->waitForFinished(3000);
        }
        m_owners.clear();
        m_watcher.reset();
        m_x11.reset();
    }

    // Text with extra formats, through the Qt helper.
    bool own(const QString& text, const QStringList& data = {})
    {
        auto owner = std::make_unique<QProcess>();
        // Long texts go through a file: one argument may hold at most 128 KiB.
        QFile file(folder() + QStringLiteral("/copied.txt"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            return false;
        file.close();
        QStringList arguments{QStringLiteral("--text-file"), file.fileName()};
        for (const QString& d : data)
            arguments << QStringLiteral("--data") << d;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        owner->setProcessEnvironment(env);
        owner->start(QStringLiteral(TAVRIK_CLIPBOARD_OWNER_PATH), arguments);
        if (!owner->waitForStarted(5000) || !owner->waitForReadyRead(10'000) || !owner->readLine().startsWith("ok"))
            return false;
        m_owners.push_back(std::move(owner));
        return true;
    }

    // Waits until the watcher's clipboard has seen the copy, then ticks.
    void tickAfterCopy(std::int64_t before)
    {
        ASSERT_TRUE(test::waitUntil([&] { return m_x11->changeCount() > before; }));
        m_watcher->tick();
    }

    std::unique_ptr<test::XvfbSession> m_x;
    std::shared_ptr<ClipboardX11> m_x11;
    std::vector<std::unique_ptr<QProcess>> m_owners;
};

TEST_F(ClipboardX11Test, CopiesFromXclipAndQtAreSeenAndPasswordHintsAreNot)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed (Debian package xclip)";
    std::int64_t before = m_x11->changeCount();
    // xclip stays behind to serve the selection: its output must not hold our pipes.
    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s' 'Grüße from xclip' | xclip -selection clipboard -i")});
    ASSERT_TRUE(xclip.waitForFinished(10'000));
    ASSERT_EQ(xclip.exitCode(), 0);
    tickAfterCopy(before);
    EXPECT_EQ(m_x11->text(), std::optional<QString>(QStringLiteral("Grüße from xclip")));

    before = m_x11->changeCount();
    ASSERT_TRUE(own(QStringLiteral("correct horse battery"), {QStringLiteral("x-kde-passwordManagerHint=secret")}));
    tickAfterCopy(before);
    EXPECT_TRUE(m_x11->formats().contains(QStringLiteral("x-kde-passwordManagerHint")));

    before = m_x11->changeCount();
    ASSERT_TRUE(own(QStringLiteral("written by Tavrik"), {ClipboardWatcher::kOwnContentType + QStringLiteral("=1")}));
    tickAfterCopy(before);

    // A large copy arrives in increments.
    before = m_x11->changeCount();
    ASSERT_TRUE(own(QString(300000, u'q')));
    tickAfterCopy(before);

    EXPECT_EQ(stored(),
              (QStringList{QStringLiteral("org.gnome.TextEditor:Grüße from xclip"),
                           QStringLiteral("org.gnome.TextEditor:") + QString(20000, u'q')}));
}

TEST_F(ClipboardX11Test, ACopyWhileAPrivateWindowIsInFrontIsNotStored)
{
    m_windows->setActiveWindow(DesktopWindow{2, 9, QStringLiteral("firefox"), QStringLiteral("Firefox"),
                                             QStringLiteral("Mozilla Firefox Private Browsing"), QRect(0, 0, 800, 600), 0});
    m_pause = PauseReason::privateWindow;
    const std::int64_t before = m_x11->changeCount();
    ASSERT_TRUE(own(QStringLiteral("copied from a private window")));
    tickAfterCopy(before);
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
} // namespace tavrik
