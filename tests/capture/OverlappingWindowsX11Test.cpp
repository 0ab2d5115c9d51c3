// Windows overlapping on a private desktop, as a person leaves them: what is
// stored under each window's title comes only from its own pixels, whichever
// has the keyboard and whichever lies on top, with a notification or a menu
// over them, a window's shadow beside them, or an Alt+Tab while the frame
// waits. Real xterms and GTK windows under openbox (xfwm4 where shadows are
// needed), the real window list, screenshots of the display and real
// recognition, through the frame processor to the database.
#include "capture/CaptureMetrics.h"
#include "capture/CaptureTestSupport.h"
#include "capture/CaptureWriter.h"
#include "capture/FrameProcessor.h"
#include "database/CaptureStore.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/identity/AppIdentity.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "platform/x11/ScreenshotX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::waitUntil;

constexpr std::chrono::seconds kPatience{30};

// Letters only: recognition reads digits inside words badly.
const QStringList kLicenceWords{QStringLiteral("licence"),    QStringLiteral("permission"), QStringLiteral("warranty"),
                                QStringLiteral("covered"),    QStringLiteral("distribute"), QStringLiteral("modified"),
                                QStringLiteral("conditions"), QStringLiteral("software"),   QStringLiteral("copyright"),
                                QStringLiteral("notice"),     QStringLiteral("recipients"), QStringLiteral("license")};
const QStringList kShellWords{QStringLiteral("ticket"),  QStringLiteral("deploy"),  QStringLiteral("staging"),  QStringLiteral("rollback"),
                              QStringLiteral("cluster"), QStringLiteral("canary"),  QStringLiteral("pipeline"), QStringLiteral("artifact"),
                              QStringLiteral("release"), QStringLiteral("migrate"), QStringLiteral("verified"), QStringLiteral("gateway")};

// Eighteen lines of four of the words each, every word on several lines.
QStringList lineListOf(const QStringList& words, int lines = 18)
{
    QStringList list;
    for (int line = 0; line < lines; ++line) {
        QStringList four;
        for (int k = 0; k < 4; ++k)
            four << words.at((line * 5 + k * 7) % words.size());
        list << four.join(u' ');
    }
    return list;
}

QString linesOf(const QStringList& words)
{
    return lineListOf(words).join(u'\n') + u'\n';
}

// The first window the window manager stacks, under the popups.
const DesktopWindow* topClient(const std::vector<DesktopWindow>& windows)
{
    const auto it = std::find_if(windows.begin(), windows.end(), [](const DesktopWindow& w) { return !w.popup; });
    return it == windows.end() ? nullptr : &*it;
}

QSet<QString> wordsIn(const QString& text, const QStringList& vocabulary)
{
    QSet<QString> found;
    const QString lower = text.toLower();
    for (const QString& word : vocabulary) {
        if (lower.contains(word))
            found.insert(word);
    }
    return found;
}

class OverlappingWindowsX11Test : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        for (const char* tool : {"xterm", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (Debian packages xterm, xdotool)";
        }
        if (!TextRecognizerTesseract::shared())
            GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
        m_x = test::XvfbSession::start();
        if (!m_x->isRunning())
            GTEST_SKIP() << m_x->skipReason().toStdString();
        ASSERT_TRUE(m_files.isValid());

        m_writer = std::make_shared<CaptureWriter>(m_database, m_metrics, m_clock);
        auto provider = std::make_shared<ContextProvider>(m_windows, std::make_shared<AccessibilityFake>(),
                                                          std::make_shared<AccessibilitySwitchFake>());
        m_extractor = std::make_shared<TextExtractor>(provider, nullptr, m_clock);
        m_processor = std::make_unique<FrameProcessor>(
            provider, m_extractor, m_writer, nullptr, m_metrics, [] { return false; }, m_clock);
    }

    void TearDown() override
    {
        for (auto& terminal : m_terminals)
            test::stopProcess(terminal);
    }

    // An xterm showing `text`, its client area at `topLeft`; its X id.
    QString openTerminal(const QString& title, const QString& text, QPoint topLeft, int columns, int rows)
    {
        const QString path = m_files.filePath(title + QStringLiteral(".txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return {};
        file.close();
        auto terminal = std::make_unique<QProcess>();
        terminal->start(QStringLiteral("xterm"),
                        {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                         QStringLiteral("%1x%2+%3+%4").arg(columns).arg(rows).arg(topLeft.x()).arg(topLeft.y()), QStringLiteral("-fa"),
                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("11"), QStringLiteral("+sb"),
                         QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat \"$0\"; exec sleep 600"),
                         path});
        if (!terminal->waitForStarted())
            return {};
        m_terminals.push_back(std::move(terminal));
        QString id;
        waitUntil(
            [&] {
                QString out;
                if (!m_x->run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^%1$").arg(title)},
                              &out))
                    return false;
                id = out.trimmed().section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            kPatience);
        return id;
    }

    // Waits until the window list shows `topPid`'s window on top and
    // `focusedPid`'s active, then reads a picture of the display through the
    // frame processor and returns it.
    CapturedFrame readScreen(qint64 topPid, qint64 focusedPid)
    {
        CapturedFrame read;
        grabScreenInto(topPid, focusedPid, read);
        if (read.pixelBuffer)
            m_processor->process(read);
        return read;
    }
    // Waits as readScreen() does and takes the picture with the window list
    // of its moment, as the frame receiver keeps it, without reading it.
    void grabScreenInto(qint64 topPid, qint64 focusedPid, CapturedFrame& read)
    {
        waitForStacking(topPid, focusedPid);
        if (HasFatalFailure())
            return;
        // Let every window finish drawing.
        const auto settled = [&] {
            const ScreenshotImage shot = m_screenshot.grabDisplayUnderPointer({});
            return shot.pixels
                ? QByteArray(reinterpret_cast<const char*>(shot.pixels->data()), int(shot.pixels->bytesPerRow()) * shot.pixels->height())
                : QByteArray();
        };
        QByteArray last = settled();
        waitUntil(
            [&] {
                QThread::msleep(200);
                const QByteArray now = settled();
                const bool same = now == last;
                last = now;
                return same;
            },
            kPatience);
        const ScreenshotImage shot = m_screenshot.grabDisplayUnderPointer({});
        const WindowSnapshotPtr windows = m_windows->snapshot();
        ASSERT_TRUE(shot.pixels);
        m_clock.advance(std::chrono::seconds(10)); // every gate open
        read = frame(shot.pixels, m_clock.now(), 0);
        read.windows = windows;
    }

    void waitForStacking(qint64 topPid, qint64 focusedPid)
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto windows = m_windows->windows();
                const auto active = m_windows->activeWindow();
                const DesktopWindow* top = topClient(windows);
                return top && top->pid == topPid && active && active->pid == focusedPid;
            },
            kPatience))
            << "the windows never stacked as the test needs";
    }

    // A GTK window of tests/support/desktop-window.py, once it shows; its
    // process id, 0 when GTK is missing.
    qint64 openGtkWindow(const QString& kind, const QString& title, QPoint topLeft, const QStringList& lines)
    {
        auto window = test::startGtkWindow(kind, title, topLeft, lines);
        if (!window)
            return 0;
        const qint64 pid = window->processId();
        m_terminals.push_back(std::move(window));
        EXPECT_TRUE(waitUntil(
            [&] {
                QString out;
                return m_x->run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^%1$").arg(title)},
                                &out)
                    && !out.trimmed().isEmpty();
            },
            kPatience))
            << "the window " << title.toStdString() << " never showed";
        return pid;
    }

    std::vector<CaptureRecord> rows()
    {
        m_writer->flush();
        std::vector<CaptureRecord> result;
        m_database->captures().allCaptures([&](const CaptureRecord& r) { result.push_back(r); });
        return result;
    }

    qint64 pidOf(const QString& title)
    {
        for (const DesktopWindow& w : m_windows->windows()) {
            if (w.title == title)
                return w.pid;
        }
        return 0;
    }

    // Every row stored under `title` holds none of `foreign` and, all rows
    // together, most of `own`.
    void expectOnlyItsOwn(const QString& title, const QStringList& own, const QStringList& foreign)
    {
        SCOPED_TRACE(title.toStdString());
        QSet<QString> found;
        int stored = 0;
        for (const CaptureRecord& row : rows()) {
            if (row.windowTitle != title)
                continue;
            ++stored;
            EXPECT_TRUE(wordsIn(row.text, foreign).isEmpty()) << "another window's words stored under this one: " << row.text.toStdString();
            found.unite(wordsIn(row.text, own));
        }
        EXPECT_GT(stored, 0) << "nothing was stored for the window";
        EXPECT_GE(found.size(), own.size() * 3 / 4) << "its own words were not read";
    }

    std::unique_ptr<test::XvfbSession> m_x;
    QTemporaryDir m_files;
    std::vector<std::unique_ptr<QProcess>> m_terminals;
    ManualClock m_clock;
    std::shared_ptr<const AppIdentity> m_identity =
        std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
    std::shared_ptr<WindowListX11> m_windows = std::make_shared<WindowListX11>(m_identity);
    ScreenshotX11 m_screenshot{m_identity};
    std::shared_ptr<CaptureWriter> m_writer;
    std::shared_ptr<TextExtractor> m_extractor;
    std::unique_ptr<FrameProcessor> m_processor;
};

TEST_F(OverlappingWindowsX11Test, EachTerminalsTextIsStoredUnderItsOwnTitleOnly)
{
    const QString licence = QStringLiteral("GPL-3 licence");
    const QString shell = QStringLiteral("deploy shell");
    const QString licenceID = openTerminal(licence, linesOf(kLicenceWords), QPoint(40, 40), 64, 20);
    ASSERT_FALSE(licenceID.isEmpty());
    // The shell lies over the licence's right part and lower lines.
    const QString shellID = openTerminal(shell, linesOf(kShellWords), QPoint(380, 200), 50, 18);
    ASSERT_FALSE(shellID.isEmpty());
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), shellID}));
    const qint64 licencePid = pidOf(licence);
    const qint64 shellPid = pidOf(shell);
    ASSERT_NE(licencePid, 0);
    ASSERT_NE(shellPid, 0);

    // Typed into, on top: the licence is read as another window.
    readScreen(shellPid, shellPid);
    expectOnlyItsOwn(licence, kLicenceWords, kShellWords);
    expectOnlyItsOwn(shell, kShellWords, kLicenceWords);

    // The covered licence given the keyboard without being raised: read as
    // the front window, where it shows only.
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), licenceID}));
    const CapturedFrame frame = readScreen(shellPid, licencePid);
    expectOnlyItsOwn(licence, kLicenceWords, kShellWords);
    expectOnlyItsOwn(shell, kShellWords, kLicenceWords);
    // The same text as before, so the writer kept no new row: ask the
    // extractor itself, as the front window, afresh.
    m_clock.advance(std::chrono::seconds(10));
    TextExtractor fresh(
        std::make_shared<ContextProvider>(m_windows, std::make_shared<AccessibilityFake>(), std::make_shared<AccessibilitySwitchFake>()),
        nullptr, m_clock);
    const ExtractedText front =
        fresh.extract(frame, std::int32_t(licencePid), QStringLiteral("xterm"), false, m_windows->activeWindow()->id);
    EXPECT_TRUE(wordsIn(front.text, kShellWords).isEmpty()) << front.text.toStdString();
    EXPECT_GE(wordsIn(front.text, kLicenceWords).size(), kLicenceWords.size() * 3 / 4) << front.text.toStdString();
}

// A notification bubble over the editor being read: its words are no part of
// the editor's text.
TEST_F(OverlappingWindowsX11Test, ANotificationOverAnEditorIsNotStoredAsTheEditorsText)
{
    const QString editor = QStringLiteral("licence editor");
    const QString editorID = openTerminal(editor, linesOf(kLicenceWords), QPoint(40, 40), 70, 22);
    ASSERT_FALSE(editorID.isEmpty());
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editorID}));
    if (!openGtkWindow(QStringLiteral("popup"), QStringLiteral("Deploy finished"), QPoint(330, 120), lineListOf(kShellWords, 6)))
        GTEST_SKIP() << "GTK for the system's Python is missing (Debian packages python3-gi, gir1.2-gtk-3.0)";
    const qint64 editorPid = pidOf(editor);
    ASSERT_NE(editorPid, 0);

    readScreen(editorPid, editorPid);
    expectOnlyItsOwn(editor, kLicenceWords, kShellWords);
}

// A menu dropped down from one window over a terminal beneath: the menu's
// entries are neither the terminal's text nor a window of their own.
TEST_F(OverlappingWindowsX11Test, AMenuOpenedOverAnotherWindowIsNoPartOfIt)
{
    const QString shell = QStringLiteral("licence shell");
    ASSERT_FALSE(openTerminal(shell, linesOf(kLicenceWords), QPoint(40, 130), 70, 22).isEmpty());
    const QString owner = QStringLiteral("Menu owner");
    const qint64 ownerPid = openGtkWindow(QStringLiteral("menu"), owner, QPoint(60, 20), kShellWords);
    if (!ownerPid)
        GTEST_SKIP() << "GTK for the system's Python is missing (Debian packages python3-gi, gir1.2-gtk-3.0)";
    QRect ownerBounds;
    for (const DesktopWindow& w : m_windows->windows()) {
        if (w.title == owner)
            ownerBounds = w.bounds;
    }
    ASSERT_FALSE(ownerBounds.isEmpty());
    // Where the menu drops over the terminal: the rows just under the owner.
    const auto underOwner = [&] {
        const ScreenshotImage shot = m_screenshot.grabDisplayUnderPointer({});
        if (!shot.pixels)
            return QByteArray();
        const int bytes = int(shot.pixels->bytesPerRow());
        return QByteArray(reinterpret_cast<const char*>(shot.pixels->row(ownerBounds.bottom() + 120)), bytes);
    };
    const QByteArray closed = underOwner();
    // A person's click on "File".
    const QPoint file = ownerBounds.topLeft() + QPoint(18, 12);
    ASSERT_TRUE(m_x->run(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(file.x()), QString::number(file.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return underOwner() != closed; }, kPatience)) << "the menu never opened over the terminal";
    const qint64 shellPid = pidOf(shell);
    ASSERT_NE(shellPid, 0);

    readScreen(ownerPid, ownerPid);
    expectOnlyItsOwn(shell, kLicenceWords, kShellWords);
    for (const CaptureRecord& row : rows())
        EXPECT_TRUE(wordsIn(row.text, kShellWords).isEmpty()) << "the menu's entries stored under " << row.windowTitle.toStdString();
}

// A window that draws its own decorations, under a compositor, is larger
// than what shows of it by its shadow: the terminal's last line just above
// it is the terminal's, and shows.
TEST_F(OverlappingWindowsX11Test, AShadowBesideATerminalHidesNoneOfIt)
{
    m_x.reset();
    m_x = test::XvfbSession::start({1920, 1080, true, true});
    if (!m_x->isRunning())
        GTEST_SKIP() << m_x->skipReason().toStdString();
    const QString shell = QStringLiteral("deploy shell");
    const QStringList lastLine{QStringLiteral("harbour"), QStringLiteral("lantern"), QStringLiteral("meadow"), QStringLiteral("orchard")};
    // No line break after the last line: it is the terminal's bottom row.
    const QString text = lineListOf(kShellWords, 11).join(u'\n') + u'\n' + lastLine.join(u' ');
    const QString shellID = openTerminal(shell, text, QPoint(40, 60), 60, 12);
    ASSERT_FALSE(shellID.isEmpty());
    QRect shellOuter;
    ASSERT_TRUE(waitUntil([&] {
        for (const DesktopWindow& w : m_windows->windows()) {
            if (w.title == shell)
                shellOuter = w.outer();
        }
        return !shellOuter.isEmpty();
    }));
    const QString viewer = QStringLiteral("Licence viewer");
    const qint64 viewerPid =
        openGtkWindow(QStringLiteral("csd"), viewer, QPoint(shellOuter.left(), shellOuter.bottom() + 3), lineListOf(kLicenceWords, 10));
    if (!viewerPid)
        GTEST_SKIP() << "GTK for the system's Python is missing (Debian packages python3-gi, gir1.2-gtk-3.0)";
    QString shadow;
    ASSERT_TRUE(waitUntil([&] {
        QString id;
        return m_x->run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^%1$").arg(viewer)},
                        &id)
            && m_x->run(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id.trimmed().section(u'\n', 0, 0), QStringLiteral("_GTK_FRAME_EXTENTS")}, &shadow)
            && shadow.contains(u'=');
    })) << "GTK drew no shadow margins: "
        << shadow.toStdString();
    const qint64 shellPid = pidOf(shell);
    ASSERT_NE(shellPid, 0);

    readScreen(viewerPid, viewerPid);
    expectOnlyItsOwn(shell, kShellWords, kLicenceWords);
    QSet<QString> last;
    for (const CaptureRecord& row : rows()) {
        if (row.windowTitle == shell)
            last.unite(wordsIn(row.text, lastLine));
    }
    EXPECT_GE(last.size(), 3) << "the terminal's bottom row was painted out under the shadow";
}

// Alt+Tab while a frame waits its turn: the frame's pixels still show the
// window that was on top when it was taken, and are filed under it.
TEST_F(OverlappingWindowsX11Test, AnAltTabWhileAFrameWaitsFilesItsPixelsUnderTheWindowsThatShowedThem)
{
    const QString licence = QStringLiteral("GPL-3 licence");
    const QString shell = QStringLiteral("deploy shell");
    ASSERT_FALSE(openTerminal(licence, linesOf(kLicenceWords), QPoint(40, 40), 64, 20).isEmpty());
    const QString shellID = openTerminal(shell, linesOf(kShellWords), QPoint(380, 200), 50, 18);
    ASSERT_FALSE(shellID.isEmpty());
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), shellID}));
    const qint64 licencePid = pidOf(licence);
    const qint64 shellPid = pidOf(shell);
    ASSERT_NE(licencePid, 0);
    ASSERT_NE(shellPid, 0);

    CapturedFrame waiting;
    grabScreenInto(shellPid, shellPid, waiting);
    ASSERT_TRUE(waiting.pixelBuffer);
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+Tab")}));
    waitForStacking(licencePid, licencePid);
    m_processor->process(waiting);

    expectOnlyItsOwn(licence, kLicenceWords, kShellWords);
    expectOnlyItsOwn(shell, kShellWords, kLicenceWords);
}

} // namespace
} // namespace tavrik
