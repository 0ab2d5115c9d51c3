// Rewind's section over a real store with sealed segments, offscreen: the
// frame, the timeline bar and the day shown, the transcript panel whose
// button pauses the line that plays, the comparison panel, forgetting only
// after a confirmation, and links that
// open only after their address was shown and confirmed. With
// TAVRIK_WRITE_REFERENCE=1 it also writes the section, light and dark, to
// tests/ui/reference/rewind/ for review.
#include "ui/rewind/RewindTestSupport.h"
#include "ui/rewind/TimelineViewModel.h"

#include "capture/CaptureTestSupport.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/MeetingStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "storage/RetentionManager.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/rewind/items/FittedFrame.h"
#include "ui/search/PreviewImages.h"
#include "support/XvfbSession.h"
#include "support/QuickClick.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Rewind_ItemsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_RewindPlugin)

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioPlayer;
using namespace Qt::StringLiterals;

const QTimeZone kBerlin("Europe/Berlin");
const QDateTime kMorning(QDate(2026, 3, 10), QTime(9, 0), kBerlin);

void settle()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

class RewindViewTest : public test::CaptureFixture {
protected:
    // A working day on the main display: a moment every 20 minutes from
    // 9:00 to 17:00, an editor and a browser taking turns, and a meeting
    // from 10:00 to 11:00 with its audio and three transcript lines.
    void SetUp() override
    {
        test::CaptureFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ManualClock storeClock(kMorning.toUTC());
        FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&storeClock, {}});
        for (int i = 0; i <= 24; ++i) {
            const QDateTime when = kMorning.toUTC().addSecs(i * 1200);
            storeClock.setNow(when);
            const std::optional<FrameRef> ref = store.append(frame(picture(320, 200, i), when, 0));
            ASSERT_TRUE(ref);
            const bool browser = i % 3 == 1;
            CaptureRecord r = record(browser ? QStringLiteral("org.mozilla.firefox") : QStringLiteral("org.gnome.TextEditor"),
                                     browser ? QStringLiteral("Release notes — Team wiki") : QStringLiteral("plan.md"),
                                     QStringLiteral("Weekly report %1").arg(i), when);
            r.appName = browser ? QStringLiteral("Firefox") : QStringLiteral("Text Editor");
            if (browser)
                r.url = QStringLiteral("https://wiki.example.com/release-notes");
            r.segmentID = ref->segmentID;
            r.frameTime = ref->time;
            m_database->captures().insertCapture({r});
        }
        store.finishSegment();
        m_reader = std::make_shared<FrameReader>(m_database, cipher(), segmentsFolder());
        m_retention = std::make_unique<RetentionManager>(*m_database, 30);

        m_meeting = m_database->meetings().insertMeeting(kMorning.addSecs(3600), QStringLiteral("en-US"));
        m_database->meetings().endMeeting(m_meeting, kMorning.addSecs(7200));
        m_database->meetings().setMeetingAudio(m_meeting, QStringLiteral("meetings/weekly.m4a"), 100);
        const QList<std::tuple<int, QString, QString>> lines{
            {3600 + 30, QStringLiteral("you"), QStringLiteral("Let's go through the release notes first.")},
            {3600 + 60, QStringLiteral("you"), QStringLiteral("The report goes out on Friday.")},
            {3600 + 120, QStringLiteral("others"), QStringLiteral("Then we need the numbers by Thursday.")},
        };
        for (const auto& [offset, speaker, text] : lines) {
            TranscriptSegment line;
            line.meetingID = m_meeting;
            line.at = kMorning.addSecs(offset);
            line.endAt = line.at.addSecs(25);
            line.speaker = speaker;
            line.text = text;
            m_database->meetings().insertTranscriptSegment(line);
        }
        PreviewImages::install(m_engine, [] { return nullptr; });
    }
    void TearDown() override
    {
        if (m_root)
            m_root->setParentItem(nullptr);
        m_root.reset();
        m_model.reset();
    }

    void makeView()
    {
        TimelineViewModel::Services services;
        services.database = [this] { return m_database; };
        services.reader = [this] { return m_reader; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kBerlin, Qt::Monday}; };
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.background = [](std::function<void()> work) { work(); };
        services.utility = [](std::function<void()>) {};
        services.audio = m_audio;
        services.search.background = [](std::function<void()> work) { work(); };
        services.search.openModelSettings = [this] { ++m_modelSettingsOpened; };
        services.ocr = std::make_shared<const OCRTextReader>(std::make_shared<TextRecognizerFake>());
        services.clipboard = std::make_shared<ClipboardWriterFake>();
        services.urls = m_urls;
        services.apps = std::make_shared<AppLauncherFake>();
        services.retention = [this] { return m_retention.get(); };
        m_model = std::make_unique<TimelineViewModel>(std::move(services));

        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/Rewind/RewindView.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        m_root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_model.get())}})));
        ASSERT_TRUE(m_root) << component.errorString().toStdString();
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(QSizeF(1100, 720));
        m_window.resize(1100, 720);
        m_window.show();
        m_model->load();
        wait(300ms);
    }

    void wait(Clock::Duration by)
    {
        for (auto step = 0ms; step < by; step += 50ms) {
            m_clock.advance(50ms);
            settle();
        }
    }

    QQuickItem* item(const char* name) const { return m_root->findChild<QQuickItem*>(QLatin1String(name)); }
    // Items by object name, also inside loaders and repeaters.
    static QList<QQuickItem*> named(QQuickItem* item, const QString& name)
    {
        QList<QQuickItem*> found;
        if (item->objectName() == name && item->isVisible())
            found.append(item);
        for (QQuickItem* child : item->childItems())
            found << named(child, name);
        return found;
    }
    // How many visible items under `item` show exactly `text`.
    static int visibleTexts(QQuickItem* item, const QString& text)
    {
        if (!item->isVisible())
            return 0;
        int count = item->property("text").toString() == text ? 1 : 0;
        for (QQuickItem* child : item->childItems())
            count += visibleTexts(child, text);
        return count;
    }
    QQuickItem* one(const char* name) const
    {
        const QList<QQuickItem*> found = named(m_window.contentItem(), QLatin1String(name));
        return found.isEmpty() ? nullptr : found.first();
    }

    void click(QQuickItem* target)
    {
        test::pressAndRelease(m_window, *target);
        settle();
    }

    // Into the meeting, at its second line.
    void intoTheMeeting()
    {
        m_model->movePlayheadTo(kMorning.addSecs(3600 + 70));
        wait(300ms);
    }

    ManualClock m_clock{kMorning.toUTC().addSecs(10 * 3600)};
    int m_modelSettingsOpened = 0;
    std::shared_ptr<FrameReader> m_reader;
    std::shared_ptr<FakeAudioPlayer> m_audio = std::make_shared<FakeAudioPlayer>();
    std::shared_ptr<UrlOpenerFake> m_urls = std::make_shared<UrlOpenerFake>();
    std::int64_t m_meeting = 0;
    std::unique_ptr<RetentionManager> m_retention;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<TimelineViewModel> m_model;
    std::unique_ptr<QQuickItem> m_root;
};

TEST_F(RewindViewTest, ShowsTheFrameTheBarAndTheMomentOfTheLatestCapture)
{
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    auto* frame = qobject_cast<rewind::FittedFrame*>(item("frame"));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->image().size(), QSize(320, 200));
    EXPECT_FALSE(item("framePlaceholder")->isVisible());

    QQuickItem* bar = item("timelineBar");
    EXPECT_TRUE(bar->property("hasRange").toBool());
    EXPECT_EQ(bar->property("playhead").toDateTime(), kMorning.addSecs(8 * 3600));
    EXPECT_EQ(item("dayButton")->property("text").toString(), QStringLiteral("Mar 10, 2026, 5:00:00 PM"));
    EXPECT_EQ(item("spanLabel")->property("text").toString(), QStringLiteral("2 h"));
}

TEST_F(RewindViewTest, SpanLabels)
{
    const QList<std::pair<double, QString>> cases{{300, u"5 min"_qs}, {5399, u"90 min"_qs}, {5400, u"1.5 h"_qs},
                                                  {7200, u"2 h"_qs},  {172800, u"2 d"_qs},  {1209600, u"14 d"_qs}};
    for (const auto& [seconds, label] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(TimelineViewModel::spanLabel(seconds), label);
    }
}

// While a line's audio plays its button pauses it; the other lines still
// offer to play from themselves.
TEST_F(RewindViewTest, TheTranscriptButtonPausesTheLineThatPlays)
{
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    intoTheMeeting();
    ASSERT_TRUE(one("transcriptPanel"));
    QList<QQuickItem*> buttons = named(one("transcriptPanel"), QStringLiteral("lineAudio"));
    ASSERT_EQ(buttons.size(), 3);
    for (QQuickItem* button : buttons)
        EXPECT_EQ(button->property("symbol").toString(), QStringLiteral("play.fill"));

    click(buttons[1]);
    m_audio->arrive(3600);
    wait(200ms);
    ASSERT_TRUE(m_audio->isPlaying());
    EXPECT_EQ(m_model->playback()->playingLines(), QList<int>{1});
    EXPECT_EQ(buttons[1]->property("symbol").toString(), QStringLiteral("pause.fill"));
    EXPECT_EQ(buttons[0]->property("symbol").toString(), QStringLiteral("play.fill"));

    click(buttons[1]);
    EXPECT_FALSE(m_audio->isPlaying());
    EXPECT_EQ(buttons[1]->property("symbol").toString(), QStringLiteral("play.fill"));
    EXPECT_EQ(m_audio->loads.size(), 1) << "pausing loads nothing again";
}

TEST_F(RewindViewTest, TheComparisonPanelFollowsTheBaseAndClosesIt)
{
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    m_model->compare()->setCompareBase();
    wait(200ms);
    ASSERT_TRUE(one("diffPanel"));
    EXPECT_EQ(one("diffMessage")->property("text").toString(), QStringLiteral("This is the base moment"));

    m_model->step(-1);
    wait(300ms);
    EXPECT_FALSE(one("diffMessage"));
    EXPECT_FALSE(named(one("diffPanel"), QStringLiteral("diffRow")).isEmpty());

    QQuickItem* close = named(one("diffPanel"), QStringLiteral("panelClose")).value(0);
    ASSERT_TRUE(close);
    click(close);
    EXPECT_FALSE(one("diffPanel"));
    EXPECT_FALSE(m_model->compare()->compareBase());
}

// The side panel's search: rows under one day label each, and a plain
// sentence when nothing matches.
TEST_F(RewindViewTest, ThePanelsSearchLabelsDaysAndSaysWhenNothingMatches)
{
    makeView();
    m_model->setPanelOpen(true);
    m_model->search()->setQuery(u"report"_s);
    wait(1000ms);
    QQuickItem* results = one("results");
    ASSERT_TRUE(results);
    EXPECT_EQ(named(results, u"resultRow"_s).size(), m_model->search()->results()->rowCount());
    EXPECT_GT(m_model->search()->results()->rowCount(), 1);
    EXPECT_EQ(visibleTexts(results, m_model->search()->results()->sectionAt(0)), 1); // one day, one label
    EXPECT_EQ(visibleTexts(results, u"Nothing like that in memory"_s), 0);

    m_model->search()->setQuery(u"zebra crossing"_s);
    wait(1000ms);
    EXPECT_EQ(visibleTexts(results, u"Nothing like that in memory"_s), 1);
    EXPECT_TRUE(named(results, u"resultRow"_s).isEmpty());
}

// With no model that can answer, the ask panel names it as Chat and the
// search do (no model of its own wording) and offers its settings page.
TEST_F(RewindViewTest, TheAskPanelNamesTheAnswerModelAsEveryScreenDoesAndLeadsToItsSettings)
{
    makeView();
    m_model->setPanelOpen(true);
    wait(300ms);
    QQuickItem* line = one("askModelLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->property("text").toString(), m_model->search()->modelMenu()->notReadyLine());
    EXPECT_EQ(line->property("text").toString(), u"Tavrik model, not downloaded yet · Settings → Models"_s);
    QQuickItem* setUp = one("askModelSettingsButton");
    ASSERT_TRUE(setUp);
    click(setUp);
    EXPECT_EQ(m_modelSettingsOpened, 1);
}

// Forgetting asks first: cancelling keeps the moment, confirming deletes it.
TEST_F(RewindViewTest, ForgettingAMomentAsksFirst)
{
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_model->entry());
    const std::int64_t latest = m_model->entry()->id;
    m_model->step(-1);
    wait(300ms);
    const std::int64_t shown = m_model->entry()->id;
    ASSERT_NE(shown, latest);
    m_root->setProperty("frameHovered", true); // the moment bar fades in over a hovered frame
    QList<QQuickItem*> forget;
    test::waitUntil([&] {
        forget = named(m_window.contentItem(), u"forgetAction"_s);
        return !forget.isEmpty();
    });
    ASSERT_EQ(forget.size(), 1);

    click(forget.first());
    ASSERT_TRUE(one("confirmCancel"));
    click(one("confirmCancel"));
    EXPECT_TRUE(m_database->captures().captureText(shown)) << "cancelled: nothing deleted";

    click(forget.first());
    ASSERT_TRUE(one("confirmAccept"));
    click(one("confirmAccept"));
    wait(300ms);
    EXPECT_FALSE(m_database->captures().captureText(shown));
    ASSERT_TRUE(m_model->entry());
    EXPECT_EQ(m_model->entry()->id, latest) << "Rewind moves on to the next moment";
}

// A link opens only after its full address was shown, and never one that is
// not a web page.
TEST_F(RewindViewTest, ALinkAsksBeforeItOpens)
{
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    const QString address = QStringLiteral("https://wiki.example.com/release-notes?week=11&team=core");
    QMetaObject::invokeMethod(m_root.get(), "confirmLink", Q_ARG(QVariant, address));
    settle();
    EXPECT_TRUE(m_urls->opened.isEmpty());
    ASSERT_TRUE(one("confirmAddress"));
    EXPECT_EQ(one("confirmAddress")->property("text").toString(), address);
    click(one("confirmAccept"));
    EXPECT_EQ(m_urls->opened, QList<QUrl>{QUrl(address)});

    QMetaObject::invokeMethod(m_root.get(), "confirmLink", Q_ARG(QVariant, QStringLiteral("file:///etc/passwd")));
    settle();
    EXPECT_FALSE(one("confirmAddress"));
    EXPECT_FALSE(m_model->moment()->openLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(m_urls->opened.size(), 1);
}

TEST_F(RewindViewTest, AnswersAreEscapedAndLinkOnlyWebPages)
{

    EXPECT_EQ(RewindChat::answerHtml(QStringLiteral("<b>x</b> **bold** [site](https://example.com/a) [bad](javascript:alert(1))")),
              QStringLiteral("&lt;b&gt;x&lt;/b&gt; <b>bold</b> <a href=\"https://example.com/a\">site</a> bad)"));
}

// The pictures for review: the day, the meeting with its transcript, and the
// comparison over text mode, in both appearances.
TEST_F(RewindViewTest, ReferencePictures)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        GTEST_SKIP() << "set TAVRIK_WRITE_REFERENCE=1 to write them";
    const QString folder = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/rewind");
    QDir().mkpath(folder);
    makeView();
    ASSERT_FALSE(HasFatalFailure());
    const auto write = [&](const char* name) {
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            const QDeadlineTimer fades(300);
            while (!fades.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(m_window.grabWindow().save(
                folder + QStringLiteral("/rewind-view-%1-%2.png").arg(QLatin1String(name), dark ? "dark" : "light")));
        }
        DS::instance()->setDarkOverride(std::nullopt);
    };
    write("day");
    intoTheMeeting();
    write("transcript");
    m_model->playback()->setTranscriptOpen(false);
    m_model->compare()->setCompareBase();
    m_model->step(-1);
    m_model->text()->toggleTextMode();
    wait(300ms);
    write("compare");
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    // The timeline bar draws in the process's zone; the model's calendar is Berlin's.
    ::setenv("TZ", "Europe/Berlin", 1);
    QGuiApplication app(argc, argv);
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
