// The Library page offscreen over a real keyed store: the header and its
// model chip, the day strip, the count of half hours not written up, the
// cards with their write-ups, chips, thumbnails and actions, the writing
// state, and the empty day. Thumbnails come from a stand-in for the frame
// provider that answers the same addresses. With TAVRIK_WRITE_REFERENCE=1 it
// also writes the pictures, light and dark, to tests/ui/reference/library/.
#include "ui/pages/LibraryModel.h"

#include "database/DatabaseFixture.h"
#include "database/ScopedTimeZone.h"
#include "models/LocalModel.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/search/FrameImageProvider.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickImageProvider>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

// Screen-like pictures for "image://frame/thumb/<segment>/<time>": a colour
// per time, so the four thumbnails of a card differ. Records what it was asked.
class ThumbnailStandIn : public QQuickImageProvider {
public:
    explicit ThumbnailStandIn(QStringList& asked)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_asked(asked)
    {
    }

    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        m_asked << id;
        QImage image(360, 203, QImage::Format_RGB32);
        const int shade = int(id.section(u'/', -1).toDouble() * 37) % 160;
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 360, 203);
        gradient.setColorAt(0, QColor(40 + shade, 90, 200 - shade / 2));
        gradient.setColorAt(1, QColor(150, 190 - shade / 3, 230));
        painter.fillRect(image.rect(), gradient);
        painter.fillRect(QRect(40, 30, 240, 140), QColor(250, 250, 250));
        painter.fillRect(QRect(40, 30, 240, 18), QColor(220, 220, 225));
        *size = image.size();
        return image;
    }

private:
    QStringList& m_asked;
};

class LibraryViewTest : public test::DatabaseFixture {
protected:
    static constexpr const char* kZone = "Europe/Berlin";

    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_calendar.timeZone = QTimeZone(kZone);
        m_engine.addImageProvider(QLatin1String(FrameImageProvider::kId), new ThumbnailStandIn(m_asked));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        m_model.reset();
    }

    QDateTime local(int hour, int minute, int dayOffset = 0) const
    {
        return QDateTime(QDate(2025, 3, 10).addDays(dayOffset), QTime(hour, minute), m_calendar.timeZone);
    }

    // `count` main-display captures with frames, a minute apart from `from`.
    void captures(const QDateTime& from, int count)
    {
        for (int i = 0; i < count; ++i) {
            CaptureRecord record = captureAt(from.addSecs(60 * i), u"text"_s, u"org.gnome.Terminal"_s);
            record.segmentID = 3;
            record.frameTime = i;
            insert(record);
        }
    }

    void store(const QDateTime& start, const QString& title, const QString& summary, const QString& project, const QString& organizations,
               const QString& apps)
    {
        ActivityBlockRecord record;
        record.start = start;
        record.end = start.addSecs(1800);
        record.title = title;
        record.summary = summary;
        record.project = project;
        record.organizations = organizations;
        record.apps = apps;
        record.moments = 20;
        record.generatedAt = start.addSecs(1900);
        db().library().insertBlock(record);
    }

    void showPage(QSize size = {900, 760})
    {
        LibraryModel::Services services;
        services.database = [this] { return std::shared_ptr<Database>(&db(), [](Database*) {}); };
        services.writeBlock = [this](const QDateTime& start) -> std::optional<ActivityBlockRecord> {
            m_written << start;
            return std::nullopt;
        };
        services.modelAvailable = [this] { return m_modelAvailable; };
        services.modelDisplayName = [] { return u"Qwen 2.5 7B"_s; };
        services.modelNotReady = [this] { return m_modelNotReady; };
        services.answerModel = m_status;
        services.showRewindAt = [this](const QDateTime& at) { m_rewind << at; };
        services.askAbout = [this](const QDateTime& from, const QDateTime& to) { m_asks << std::pair(from, to); };
        services.clock = &m_clock;
        services.calendar = m_calendar;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.background = [this](std::function<void()> work) {
            if (m_holdWrites)
                m_held.push_back(std::move(work));
            else
                work();
        };
        m_model = std::make_unique<LibraryModel>(std::move(services));
        m_view = test::createView(m_engine, "import Tavrik.Pages\nLibraryPage {}", {{u"model"_s, QVariant::fromValue(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(size);
        m_window.show();
        test::settle();
    }

    QQuickItem* find(const char* name, QQuickItem* under = nullptr) const
    {
        return test::findVisible(under ? under : m_window.contentItem(), name);
    }
    QList<QQuickItem*> all(const char* name, QQuickItem* under = nullptr) const
    {
        return test::findAllVisible(under ? under : m_window.contentItem(), name);
    }
    QStringList texts(const char* name, QQuickItem* under = nullptr) const
    {
        QStringList found;
        for (QQuickItem* item : all(name, under))
            found << item->property("text").toString();
        return found;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }
    // Runs the held work, and the work it hands on, letting each result land.
    void runHeld()
    {
        while (!m_held.empty()) {
            for (auto& work : std::exchange(m_held, {}))
                work();
            test::settle();
        }
    }
    bool thumbnailsReady(int count)
    {
        return test::waitFor([&] {
            int ready = 0;
            for (QQuickItem* thumbnail : all("thumbnail"))
                ready += thumbnail->width() == 132;
            return ready == count;
        });
    }

    test::ScopedTimeZone m_zone{kZone};
    Calendar m_calendar;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(17, 10), Qt::UTC)}; // 18:10 in Berlin
    bool m_modelAvailable = true;
    QString m_modelNotReady;
    AnswerModelStatus* m_status = nullptr;
    bool m_holdWrites = false;
    std::vector<std::function<void()>> m_held;
    QStringList m_asked;
    QList<QDateTime> m_written;
    QList<QDateTime> m_rewind;
    QList<std::pair<QDateTime, QDateTime>> m_asks;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<LibraryModel> m_model;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(LibraryViewTest, ADayOfWrittenAndUnwrittenHalfHours)
{
    captures(local(15, 30), 12);
    captures(local(14, 0), 9);
    store(local(14, 0), u"Reviewed the billing migration"_s,
          u"Walked through the migration plan for invoices, checked the rollback steps and answered two questions from Dana about the "
          "cut-over window."_s,
          u"Billing"_s, u"Acme\nGlobex\nInitech\nUmbrella"_s, u"Editor\nTerminal\nFirefox\nSlack\nMail"_s);
    captures(local(13, 0), 3);
    store(local(13, 0), u"Short standup"_s, u""_s, u""_s, u""_s, u"Meet"_s);
    captures(local(10, 0, -1), 25);
    showPage();

    EXPECT_EQ(find("modelChip")->property("text").toString(), u"Qwen 2.5 7B"_s);
    EXPECT_EQ(texts("dayChip"), (QStringList{u"Today · 24"_s, u"Yesterday · 25"_s}));
    EXPECT_EQ(find("unwrittenLabel")->property("text").toString(), u"1 block not written up yet"_s);
    ASSERT_TRUE(find("writeDayButton"));
    EXPECT_EQ(find("writeDayButton")->property("text").toString(), u"Write up this day"_s);
    EXPECT_FALSE(find("emptyState"));

    const QList<QQuickItem*> cards = all("blockCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(texts("blockTitle"), (QStringList{u"Not written up yet"_s, u"Reviewed the billing migration"_s, u"Short standup"_s}));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(texts("startTime"),
              (QStringList{english.toString(QTime(15, 30), QLocale::ShortFormat), english.toString(QTime(14, 0), QLocale::ShortFormat),
                           english.toString(QTime(13, 0), QLocale::ShortFormat)}));
    EXPECT_EQ(texts("endTime").first(), english.toString(QTime(16, 0), QLocale::ShortFormat));
    EXPECT_EQ(texts("blockMoments"), (QStringList{u"12 moments"_s, u"9 moments"_s, u"20 moments"_s}));
    EXPECT_EQ(texts("allText"), (QStringList{u"All 12"_s, u"All 9"_s, u"All 20"_s}));

    // The unwritten card: write button, no summary, no chips.
    EXPECT_EQ(find("writeButton", cards[0])->property("label").toString(), u"Write this block up"_s);
    EXPECT_FALSE(find("blockSummary", cards[0]));
    EXPECT_TRUE(texts("appChip", cards[0]).isEmpty());
    // The written one: two organisations and three apps of more.
    EXPECT_EQ(find("writeButton", cards[1])->property("label").toString(), u"Write it again"_s);
    ASSERT_TRUE(find("blockSummary", cards[1]));
    EXPECT_LE(find("blockSummary", cards[1])->width(), 680);
    EXPECT_EQ(texts("projectChip", cards[1]), QStringList{u"Billing"_s});
    EXPECT_EQ(texts("organizationChip", cards[1]), (QStringList{u"Acme"_s, u"Globex"_s}));
    EXPECT_EQ(texts("appChip", cards[1]), (QStringList{u"Editor"_s, u"Terminal"_s, u"Firefox"_s}));
    // Written without a summary or a project.
    EXPECT_FALSE(find("blockSummary", cards[2]));
    EXPECT_FALSE(find("projectChip", cards[2]));

    ASSERT_TRUE(thumbnailsReady(4 + 4 + 3)) << "four of twelve, four of nine, all three of three";
    EXPECT_TRUE(m_asked.contains(u"thumb/3/1"_s)) << m_asked.join(u' ').toStdString();
    // The pictures keep to their frames' rounded corners.
    const QImage shot = m_window.grabWindow();
    const QColor surface = DS::instance()->surface();
    for (QQuickItem* thumbnail : all("thumbnail", cards[0])) {
        const QColor corner = shot.pixelColor(thumbnail->mapToScene(QPointF(0, 0)).toPoint());
        EXPECT_LT(qAbs(corner.red() - surface.red()) + qAbs(corner.green() - surface.green()) + qAbs(corner.blue() - surface.blue()), 40)
            << "a thumbnail's square corner shows outside its frame";
    }
    test::writeReference(m_window, "library", "page");

    click(all("thumbnail", cards[2]).at(1));
    click(find("allTile", cards[0]));
    EXPECT_EQ(m_rewind, (QList<QDateTime>{local(13, 1), local(15, 30)}));
    click(find("askButton", cards[1]));
    ASSERT_EQ(m_asks.size(), 1);
    EXPECT_EQ(m_asks[0], std::pair(local(14, 0), local(14, 30)));

    click(all("dayChip").at(1));
    EXPECT_EQ(m_model->day(), local(0, 0, -1));
    EXPECT_EQ(texts("blockTitle"), QStringList{u"Not written up yet"_s});
}

TEST_F(LibraryViewTest, WritingShowsTheSpinnerAndKeepsAskClickable)
{
    captures(local(15, 30), 8);
    captures(local(14, 0), 8);
    m_holdWrites = true;
    showPage({900, 520});
    runHeld();
    ASSERT_EQ(all("blockCard").size(), 2);

    click(find("writeButton", all("blockCard").at(1)));
    EXPECT_TRUE(find("writingSpinner", all("blockCard").at(1)));
    EXPECT_FALSE(find("writeButton", all("blockCard").at(1)));
    EXPECT_EQ(find("writeDayButton")->property("text").toString(), u"Writing…"_s);
    EXPECT_FALSE(find("writeDayButton")->isEnabled());
    click(find("askButton", all("blockCard").at(1)));
    EXPECT_EQ(m_asks.size(), 1);
    test::writeReference(m_window, "library", "writing");

    runHeld();
    EXPECT_EQ(m_written, QList<QDateTime>{local(14, 0)});
    EXPECT_FALSE(find("writingSpinner"));
    EXPECT_EQ(find("writeDayButton")->property("text").toString(), u"Write up this day"_s);
}

TEST_F(LibraryViewTest, WithoutAModelTheWriteButtonsAreOff)
{
    captures(local(14, 0), 8);
    m_modelAvailable = false;
    showPage({900, 420});
    EXPECT_EQ(find("modelChip")->property("text").toString(), u"No model yet"_s);
    EXPECT_FALSE(find("writeDayButton")->isEnabled());
    EXPECT_FALSE(find("writeButton")->isEnabled());
    EXPECT_TRUE(find("askButton")->isEnabled());
}

// The chip says why, in the words every screen uses for the chosen model.
TEST_F(LibraryViewTest, WithoutAModelTheChipSaysWhyAsEveryScreenDoes)
{
    captures(local(14, 0), 8);
    m_modelAvailable = false;
    m_modelNotReady = u"Claude, no key yet"_s;
    showPage({900, 420});
    EXPECT_EQ(find("modelChip")->property("text").toString(), u"Claude, no key yet"_s);
    EXPECT_FALSE(find("writeDayButton")->isEnabled());
}

// The page reads the one status every screen reads, not a second opinion,
// and follows it while shown: a key saved turns the buttons on, a key
// removed turns them off, without the page being made again.
TEST_F(LibraryViewTest, TheWriteButtonsFollowTheAnswerModelStatus)
{
    captures(local(14, 0), 8);
    bool keySaved = false;
    LocalModel local;
    LocalModel::Backends backends;
    backends.cloudConfigured = [&keySaved](ModelBackend) { return keySaved; };
    backends.background = [](std::function<void()>) {};
    local.setBackends(backends);
    AnswerModelStatus status({[] { return ModelBackend::anthropic; }, &local});
    m_status = &status;
    m_modelAvailable = true; // what a second opinion would have said
    showPage({900, 420});
    EXPECT_EQ(find("modelChip")->property("text").toString(), u"Claude, no key yet"_s);
    EXPECT_FALSE(find("writeButton")->isEnabled());
    EXPECT_FALSE(find("writeDayButton")->isEnabled());

    keySaved = true;
    status.refresh();
    test::settle();
    EXPECT_TRUE(find("writeButton")->isEnabled());
    EXPECT_TRUE(find("writeDayButton")->isEnabled());

    keySaved = false;
    status.refresh();
    test::settle();
    EXPECT_FALSE(find("writeButton")->isEnabled());
    m_view.reset();
    m_model.reset();
}

// A write-up that gives nothing says so on the page; the next one asked for
// takes the notice away.
TEST_F(LibraryViewTest, AWriteUpThatGivesNothingSaysSo)
{
    captures(local(14, 0), 8);
    captures(local(15, 30), 8);
    m_holdWrites = true;
    showPage({900, 520});
    runHeld();
    EXPECT_FALSE(find("writeNotice"));

    click(find("writeButton", all("blockCard").at(1)));
    runHeld();
    ASSERT_TRUE(find("writeNotice"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString span = english.toString(QTime(14, 0), QLocale::ShortFormat) + u"\u2013"_s
        + english.toString(QTime(14, 30), QLocale::ShortFormat);
    EXPECT_TRUE(find("writeNotice")->property("message").toString().startsWith(span + u" could not be written up"_s))
        << find("writeNotice")->property("message").toString().toStdString();
    test::writeReference(m_window, "library", "nothingWritten");

    click(find("writeDayButton"));
    EXPECT_FALSE(find("writeNotice")) << "a new write-up clears it";
    runHeld();
    EXPECT_TRUE(find("writeNotice")->property("message").toString().startsWith(u"2 half hours could not be written up"_s));
}

TEST_F(LibraryViewTest, ADayWithTooFewMomentsShowsTheEmptyState)
{
    captures(local(14, 0), 5);
    showPage({900, 520});
    EXPECT_EQ(texts("dayChip"), QStringList{u"Today · 5"_s});
    ASSERT_TRUE(find("emptyState"));
    EXPECT_EQ(find("emptyState")->property("title").toString(), u"Nothing to write up"_s);
    EXPECT_EQ(find("emptyState")->property("message").toString(), u"No half hour of this day that is over has the 8 moments a block needs."_s);
    EXPECT_FALSE(find("unwrittenLabel"));
    EXPECT_FALSE(find("writeDayButton"));
    test::writeReference(m_window, "library", "empty");
}

// The home window makes the page anew on every visit, over the model that
// already holds its day: the header then grows while the list still makes
// it, and keeping it in view must wait, or the list makes it twice.
TEST_F(LibraryViewTest, APageMadeAgainOverTheLoadedDayWarnsOfNothing)
{
    captures(local(15, 30), 12);
    showPage();
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings << message;
    });
    m_view.reset();
    m_view = test::createView(m_engine, "import Tavrik.Pages\nLibraryPage {}", {{u"model"_s, QVariant::fromValue(m_model.get())}});
    ASSERT_TRUE(m_view);
    m_view->setParentItem(m_window.contentItem());
    m_view->setSize(m_window.size());
    test::settle();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(all("blockCard").size(), 1);
    ASSERT_TRUE(find("unwrittenLabel"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
