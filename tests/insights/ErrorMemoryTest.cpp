// The error memory: which moments are examined, which lines are errors, their
// signatures, and a batch's fixes, sightings and comeback notices over a real
// encrypted store.
#include "insights/ErrorMemory.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/ErrorStore.h"
#include "database/Records.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace tavrik {
namespace {

TEST(ErrorMemorySignature, LinesThatDifferOnlyInVariablePartsShareOne)
{
    const struct {
        const char16_t* line;
        const char16_t* signature;
    } cases[] = {
        {u"Error: cannot open /Users/a/x.txt (code 2)", u"error: cannot open <path> (code #)"},
        {u"error: cannot open /srv/y.txt (code 13)", u"error: cannot open <path> (code #)"},
        {u"TypeError: x is undefined at 0x1f3a", u"typeerror: x is undefined at <hex>"},
        {u"  fetch failed: https://example.com:8080  ", u"fetch failed: <url>"},
        {u"Object 3f2a9c1e-0b1d-4c5e-9f00-1234567890ab not found", u"object <id> not found"},
        {u"fatal: bad object 9fceb02d0ae598e95dc970b74767f19372d61af8", u"fatal: bad object <hash>"},
        {u"Cannot find module \u2018left-pad\u2019 from 'src'", u"cannot find module <text> from <text>"},
        {u"KeyError: `user_42`", u"keyerror: <text>"},
        {u"Error:\tline   12\u00A0col 7", u"error: line # col #"},
        {u"Ошибка: файл /проект/данные.txt", u"ошибка: файл <path>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        EXPECT_EQ(ErrorMemory::signature(QString::fromUtf16(c.line)), QString::fromUtf16(c.signature));
    }
    EXPECT_EQ(ErrorMemory::signature(QStringLiteral("Error: ") + QString(300, u'x')).size(), 200);
}

TEST(ErrorMemoryLines, AcceptsErrorLinesOfTwelveToThreeHundredCharacters)
{
    const QString pad11 = QStringLiteral("error: abcd"); // 11
    const QString pad12 = QStringLiteral("error: abcde"); // 12
    const QString at300 = QStringLiteral("error: ") + QString(293, u'a');
    const QString at301 = QStringLiteral("error: ") + QString(294, u'a');
    // Grapheme clusters, not code units: e + combining acute is one character.
    const QString combining = QStringLiteral("error: abcd") + QStringLiteral("e\u0301");
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {pad11, {}},
        {pad12, {pad12}},
        {at300, {at300}},
        {at301, {}},
        {combining, {combining}},
        {QStringLiteral("\t  error: abcde  \t"), {QStringLiteral("error: abcde")}},
        {QStringLiteral("Error: token [REDACTED] was refused"), {}},
        {QStringLiteral("Error: compiled successfully after retry"), {}}, // both patterns
        {QStringLiteral("ERROR in ./src/app.js"), {QStringLiteral("ERROR in ./src/app.js")}},
        {QStringLiteral("npm ERR! missing script: start"), {QStringLiteral("npm ERR! missing script: start")}},
        {QStringLiteral("module 'x' was not found in file y"), {QStringLiteral("module 'x' was not found in file y")}},
        {QStringLiteral("Process exited with exit code 0"), {}},
        {QStringLiteral("nothing went wrong here today"), {}},
        {QStringLiteral("a\r\nTraceback (most recent call last):\u2028panic: runtime error\u0085ok"),
         {QStringLiteral("Traceback (most recent call last):"), QStringLiteral("panic: runtime error")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        EXPECT_EQ(ErrorMemory::errorLines(c.text), c.lines);
    }
}

TEST(ErrorMemoryLines, StopsAfterFiveLines)
{
    QStringList six;
    for (int i = 1; i <= 6; ++i)
        six << QStringLiteral("Error: step %1 broke").arg(i);
    const QStringList lines = ErrorMemory::errorLines(six.join(u'\n'));
    EXPECT_EQ(lines, six.mid(0, 5));
}

TEST(ErrorMemoryApps, ExaminesDeveloperToolsAndLocalBrowserPagesOnly)
{
    const struct {
        const char* bundleID;
        const char* url;
        const char* title;
        bool examined;
    } cases[] = {
        {"kitty", "", "zsh", true},
        {"org.gnome.Terminal", "", "", true},
        {"code", "", "main.rs", true},
        {"android-studio", "", "", true},
        {"com.jetbrains.CLion", "", "", true}, // not in the table: the prefix counts
        {"jetbrains-goland", "", "", true},
        {"firefox", "http://localhost:3000/", "App", true},
        {"google-chrome", "http://127.0.0.1:8000", "App", true},
        {"chromium", "http://0.0.0.0:5173/", "App", true},
        {"firefox", "https://example.com/", "DevTools - example.com", true},
        {"brave-browser", "https://example.com/", "JavaScript CONSOLE", true},
        {"firefox", "https://example.com/", "Example Domain", false},
        {"firefox", "", "Example Domain", false},
        {"org.gnome.TextEditor", "http://localhost/", "console", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        CaptureRecord capture;
        capture.id = 1;
        capture.bundleID = QString::fromLatin1(c.bundleID);
        if (*c.url)
            capture.url = QString::fromLatin1(c.url);
        capture.windowTitle = QString::fromLatin1(c.title);
        EXPECT_EQ(ErrorMemory::isExamined(capture), c.examined);
    }
    CaptureRecord unstored;
    unstored.bundleID = QStringLiteral("kitty");
    EXPECT_FALSE(ErrorMemory::isExamined(unstored));
}

class ErrorMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_memory = std::make_unique<ErrorMemory>(
            m_db,
            [this](const ErrorMemory::Notification& notice) {
                std::lock_guard lock(m_mutex);
                m_posted << notice;
            },
            m_clock);
    }

    // Stores one moment `secondsIn` after the test's start and examines it.
    std::int64_t show(qint64 secondsIn, const QString& text, const char* bundleID = "kitty", const char* appName = "kitty")
    {
        CaptureRecord record;
        record.capturedAt = m_start.addSecs(secondsIn);
        record.bundleID = QString::fromLatin1(bundleID);
        record.appName = QString::fromLatin1(appName);
        record.windowTitle = QStringLiteral("~/src/app");
        record.text = text;
        const std::int64_t id = m_db->captures().insertCapture({record}).first();
        m_clock.setNow(record.capturedAt);
        m_memory->observe({id});
        m_memory->waitUntilIdle();
        return id;
    }

    QList<ErrorMemory::Notification> posted()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }

    QTemporaryDir m_dir;
    const QDateTime m_start = QDateTime(QDate(2025, 12, 12), QTime(10, 0), Qt::UTC);
    ManualClock m_clock{m_start};
    std::shared_ptr<Database> m_db;
    std::unique_ptr<ErrorMemory> m_memory;
    std::mutex m_mutex;
    QList<ErrorMemory::Notification> m_posted;
};

TEST_F(ErrorMemoryTest, AnAppOutsideBothTablesYieldsNothing)
{
    show(0, QStringLiteral("TypeError: x is undefined\nError: cannot open /a/b"), "org.gnome.TextEditor", "Text Editor");
    EXPECT_TRUE(m_db->errors().seenErrors(QString(), 10).isEmpty());
}

TEST_F(ErrorMemoryTest, ASuccessClosesTheAppsOpenErrorsBeforeItsOwnErrorLinesAreRecorded)
{
    show(0, QStringLiteral("TypeError: x is undefined"));
    show(10, QStringLiteral("Error: port 3000 in use"), "code", "Code"); // another app stays open
    const std::int64_t fix = show(60, QStringLiteral("compiled successfully\nwarning: Error: stale cache entry"));

    const std::optional<SeenErrorRecord> fixed = m_db->errors().seenError(QStringLiteral("typeerror: x is undefined"));
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->isOpen);
    EXPECT_EQ(fixed->fixCaptureID, fix);
    EXPECT_EQ(fixed->fixedAt, m_start.addSecs(60));
    const std::optional<SeenErrorRecord> other = m_db->errors().seenError(QStringLiteral("error: port # in use"));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isOpen);
    // The success moment's own error line is recorded after the fix, so it stays open.
    const std::optional<SeenErrorRecord> same = m_db->errors().seenError(QStringLiteral("warning: error: stale cache entry"));
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->isOpen);
    EXPECT_EQ(same->message, u"warning: Error: stale cache entry");
}

TEST_F(ErrorMemoryTest, AComebackIsAnnouncedOncePerDayPerSignature)
{
    show(0, QStringLiteral("TypeError: x is undefined at 0x1f3a"));
    show(30, QStringLiteral("compiled successfully"));
    show(30 + 3601, QStringLiteral("TypeError: x is undefined at 0xbeef"));
    ASSERT_EQ(posted().size(), 1);
    const ErrorMemory::Notification notice = posted().first();
    EXPECT_EQ(notice.title, u"You fixed this error before");
    EXPECT_EQ(notice.body, u"An error in kitty you fixed on Dec 12, 2025 is back. Open Tavrik to see what fixed it.");
    EXPECT_EQ(notice.identifier, QStringLiteral("error-%1").arg(fnv1a64(u"typeerror: x is undefined at <hex>")));
    EXPECT_EQ(notice.category, u"tavrik.error");

    // Fixed and back again the same day: no second notice.
    show(4000, QStringLiteral("compiled successfully"));
    show(4000 + 3601, QStringLiteral("TypeError: x is undefined at 0x1"));
    EXPECT_EQ(posted().size(), 1);

    // Until a day after the first notice the comebacks stay quiet; then one is told again.
    show(86'000, QStringLiteral("TypeError: x is undefined at 0x2"));
    show(86'100, QStringLiteral("compiled successfully"));
    show(30 + 3601 + 86'399, QStringLiteral("TypeError: x is undefined at 0x3"));
    EXPECT_EQ(posted().size(), 1);
    show(90'100, QStringLiteral("compiled successfully"));
    show(93'701, QStringLiteral("TypeError: x is undefined at 0x4"));
    EXPECT_EQ(posted().size(), 2);
}

} // namespace
} // namespace tavrik
