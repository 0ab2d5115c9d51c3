// The settings window's report cards offscreen over a real store on a manual
// clock: waiting, empty and filled states, the period pickers, the row
// buttons, the CSV export and its failure notice. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/settings/ for review.
#include "ui/settings/FocusReportCardModel.h"
#include "ui/settings/ThingsCardModel.h"
#include "ui/settings/TimeReportCardModel.h"
#include "ui/settings/CardTestSupport.h"

#include "capture/ClipboardWatcher.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "platform/files/FileManager.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tavrik_SettingsPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kZone("Europe/Istanbul");
const Calendar kCalendar{kZone, Qt::Monday};
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// A Wednesday afternoon, local time.
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), kZone);

class ReportCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_engine.addImageProvider(u"appicon"_s, new TileProvider);
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    template <class Services>
    Services services()
    {
        Services s;
        s.database = [this] { return m_open ? m_db : nullptr; };
        s.clock = &m_clock;
        s.calendar = [] { return kCalendar; };
        s.background = [this](std::function<void()> work) { m_pending.append(std::move(work)); };
        return s;
    }

    // Runs the loads in the order given (indexes into the waiting ones) and
    // lands their results.
    void runLoads(QList<int> order = {})
    {
        QList<std::function<void()>> pending = std::exchange(m_pending, {});
        if (order.isEmpty())
            for (int i = 0; i < pending.size(); ++i)
                order.append(i);
        for (const int i : order) {
            pending[i]();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        if (m_window.isVisible())
            m_window.grabWindow(); // lays out what the results changed
    }

    void store(const QDateTime& at, const QString& app, const QString& text = u"text"_s, int display = 0,
               const std::optional<QString>& url = {})
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = u"org.example."_s;
        for (const QChar c : app.toLower())
            if (c.isLetter())
                record.bundleID += c;
        record.appName = app;
        record.displayID = display;
        record.url = url;
        record.text = text;
        m_db->captures().insertCapture({record});
    }

    // Captures every 30 s for `seconds` (the last earns 90 s).
    void work(const QDateTime& from, int seconds, const QString& app)
    {
        for (int at = 0; at <= seconds - 90; at += 30)
            store(from.addSecs(at), app);
    }

    void show(const char* document, QObject* model, QSize size)
    {
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
    }

    QStringList texts(const char* name) const
    {
        QStringList found;
        for (QQuickItem* item : test::findAllVisible(m_view.get(), name))
            found << item->property("text").toString();
        return found;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
    }

    // The picker segment titled `title`.
    QQuickItem* segment(const char* picker, const QString& title)
    {
        for (QQuickItem* item : test::findAllVisible(test::findVisible(m_view.get(), picker), ""))
            if (item->property("text").toString() == title && item->inherits("QQuickAbstractButton"))
                return item;
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock{kNow};
    QList<std::function<void()>> m_pending;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

const char* const kTimeCard = "import Tavrik.Settings\nTimeReportCard {}";
const char* const kFocusCard = "import Tavrik.Settings\nFocusReportCard {}";
const char* const kThingsCard = "import Tavrik.Settings\nThingsCard {}";

TEST_F(ReportCardsTest, TimeCardWaitsShowsNothingThenTheTopTenAndTheirTotal)
{
    m_open = false;
    TimeReportCardModel closed(services<TimeReportCardModel::Services>());
    show(kTimeCard, &closed, {600, 200});
    EXPECT_TRUE(m_pending.isEmpty()) << "no store, no load";
    EXPECT_EQ(texts("timeNote"), QStringList{u"Counting…"_s});

    m_open = true;
    TimeReportCardModel model(services<TimeReportCardModel::Services>());
    show(kTimeCard, &model, {600, 480});
    runLoads();
    EXPECT_EQ(texts("timeNote"), QStringList{u"Nothing recorded in this period."_s});
    EXPECT_FALSE(test::findVisible(m_view.get(), "exportButton"));

    // Eleven apps, each a minute longer than the next; the eleventh is only
    // in the total.
    for (int i = 0; i < 11; ++i)
        work(kNow.addSecs(-40'000 + i * 3600), 120 + (10 - i) * 60, u"App %1"_s.arg(QChar(u'A' + i)));
    click(segment("periodPicker", u"7 days"_s)); // the same period loads again
    EXPECT_EQ(m_pending.size(), 1);
    runLoads();
    EXPECT_TRUE(texts("timeNote").isEmpty());
    const QList<QQuickItem*> rows = test::findAllVisible(m_view.get(), "appRow");
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(model.rows().first().toMap().value(u"duration"_s), u"12 min"_s);
    EXPECT_EQ(texts("totalText"), QStringList{u"Total 1 h 17 min active on screen"_s});
    const QList<QQuickItem*> bars = test::findAllVisible(m_view.get(), "appBar");
    ASSERT_EQ(bars.size(), 10);
    EXPECT_GT(bars[0]->width(), bars[9]->width());
    EXPECT_NEAR(bars[9]->width() / bars[0]->width(), 180.0 / 720.0, 0.01);
    test::writeReference(m_window, "settings", "time-report");
    m_view.reset();
}

// The rows show whole minutes; the total and the bars are made from those
// same figures, so what is shown adds up and equal rows draw equal bars.
TEST_F(ReportCardsTest, TimeCardTotalAndBarsFollowTheShownMinutes)
{
    const QDateTime from = kNow.addSecs(-3600);
    for (int at = 0; at <= 210; at += 30)
        store(from.addSecs(at), u"Editor"_s); // 250 s until the next app
    store(from.addSecs(250), u"Browser"_s); // 50 s
    store(from.addSecs(300), u"Mail"_s); // 20 s
    store(from.addSecs(320), u"Editor"_s); // 90 s more: 340 s in all
    TimeReportCardModel model(services<TimeReportCardModel::Services>());
    model.load();
    runLoads();
    const QVariantList rows = model.rows();
    ASSERT_EQ(rows.size(), 3);
    QStringList durations;
    for (const QVariant& row : rows)
        durations << row.toMap().value(u"duration"_s).toString();
    EXPECT_EQ(durations, (QStringList{u"5 min"_s, u"0 min"_s, u"0 min"_s}));
    EXPECT_EQ(model.totalText(), u"Total 5 min active on screen"_s);
    EXPECT_DOUBLE_EQ(rows[0].toMap().value(u"fraction"_s).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(rows[1].toMap().value(u"fraction"_s).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(rows[2].toMap().value(u"fraction"_s).toDouble(), 0.0);
}

TEST_F(ReportCardsTest, TimePeriodsAndOnlyTheNewestLoadShows)
{
    store(kCalendar.startOfDay(kNow).addSecs(-1), u"Yesterday"_s);
    store(kNow.addSecs(-604'800), u"Week edge"_s);
    store(kNow.addSecs(-604'801), u"Too old"_s);
    store(kNow.addSecs(-60), u"Now"_s);
    TimeReportCardModel model(services<TimeReportCardModel::Services>());
    const auto apps = [&] {
        QStringList names;
        for (const TimeReport::AppTotal& app : model.report()->apps)
            names << app.appName;
        names.sort();
        return names;
    };
    model.setDays(1);
    runLoads();
    EXPECT_EQ(apps(), QStringList{u"Now"_s}) << "today starts at local midnight";
    model.setDays(7);
    runLoads();
    EXPECT_EQ(apps(), (QStringList{u"Now"_s, u"Week edge"_s, u"Yesterday"_s})) << "exactly 604,800 s back";

    // Two loads overlap and the older finishes last: the newer one stays.
    model.setDays(1);
    model.setDays(30);
    runLoads({1, 0});
    EXPECT_EQ(model.days(), 30);
    EXPECT_EQ(apps().size(), 4);
}

TEST_F(ReportCardsTest, ExportWritesThePrivateFileOrTellsWhyNot)
{
    store(kNow.addSecs(-600), u"Mail, Calendar"_s);
    QStringList proposed;
    auto s = services<TimeReportCardModel::Services>();
    const QString target = m_dir.filePath(u"export.csv"_s);
    s.chooseSaveFile = [&](const QString& name) -> std::optional<QString> {
        proposed << name;
        return target;
    };
    TimeReportCardModel model(s);
    show(kTimeCard, &model, {600, 240});
    runLoads();

    click(test::findVisible(m_view.get(), "exportButton"));
    EXPECT_EQ(proposed, QStringList{u"tavrik-time-2025-03-12.csv"_s});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "day,app,bundleID,seconds\n2025-03-12,Mail  Calendar,org.example.mailcalendar,90\n");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(written.permissions() & others, QFileDevice::Permissions()) << "only the owner reads screen time";
    EXPECT_TRUE(written.permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(test::findVisible(m_view.get(), "saveFailedNotice"));

    // A folder that cannot take the file: a danger notice with the reason.
    QFile blocker(m_dir.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(model.saveCSV(m_dir.filePath(u"not-a-folder/export.csv"_s)));
    QCoreApplication::processEvents();
    QQuickItem* notice = test::findVisible(m_view.get(), "saveFailedNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("title").toString(), u"The file could not be saved."_s);
    EXPECT_FALSE(notice->property("message").toString().isEmpty());
    test::writeReference(m_window, "settings", "time-report-save-failed");

    if (::geteuid() != 0) { // the superuser writes into read-only folders
        const QString locked = m_dir.filePath(u"locked"_s);
        ASSERT_TRUE(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(model.saveCSV(locked + u"/export.csv"_s));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_TRUE(model.saveCSV(target));
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::findVisible(m_view.get(), "saveFailedNotice")) << "a good save clears the notice";
    m_view.reset();
}

TEST_F(ReportCardsTest, FocusCardFiguresDeepStretchesAndRewind)
{
    QList<QDateTime> rewound;
    auto s = services<FocusReportCardModel::Services>();
    s.openRewindAt = [&](const QDateTime& start) { rewound << start; };
    s.locale = kEnglish;
    FocusReportCardModel model(s);
    show(kFocusCard, &model, {640, 300});
    EXPECT_EQ(texts("focusNote"), QStringList{u"Counting…"_s});
    runLoads();
    EXPECT_EQ(texts("focusNote"), QStringList{u"Nothing recorded in this period."_s});

    // 30 min of Editor with a 10 s glance at Chat, 10 min of Terminal, then
    // 25 min of Editor again; another display's captures change nothing.
    const QDateTime nine = kCalendar.startOfDay(kNow).addSecs(9 * 3600);
    work(nine, 900, u"Editor"_s);
    store(nine.addSecs(840), u"Chat"_s);
    work(nine.addSecs(850), 960, u"Editor"_s);
    store(nine.addSecs(900), u"Second"_s, u"text"_s, 1);
    work(nine.addSecs(1900), 600, u"Terminal"_s);
    work(nine.addSecs(2600), 1500, u"Editor"_s);
    model.load();
    runLoads();
    EXPECT_EQ(texts("figureValue"), (QStringList{u"55 min"_s, u"30 min"_s, u"4"_s}));
    QStringList labels = texts("figureLabel");
    for (QString& label : labels)
        label.replace(u'\u202F', u' ');
    EXPECT_EQ(labels, (QStringList{u"deep work (25 min+)"_s, u"longest, Editor at 9:00 AM"_s, u"app switches (4 an hour)"_s}));
    EXPECT_EQ(texts("quickChecks"), QStringList{u"Quick checks: Chat 1"_s});
    const QList<QQuickItem*> rewind = test::findAllVisible(m_view.get(), "rewindButton");
    ASSERT_EQ(rewind.size(), 2);
    test::writeReference(m_window, "settings", "focus-report");
    click(rewind[1]);
    EXPECT_EQ(rewound, QList<QDateTime>{nine.addSecs(2600)});

    click(segment("periodPicker", u"7 days"_s));
    runLoads();
    EXPECT_TRUE(texts("deepWhen").first().startsWith(u"Mar 12, "_s)) << texts("deepWhen").first().toStdString();
    m_view.reset();

    // A locale whose short time carries seconds still gives hours and
    // minutes, as every other time of day does.
    s.locale = QLocale::c();
    FocusReportCardModel plain(s);
    plain.load();
    runLoads();
    ASSERT_EQ(plain.figures().size(), 3);
    EXPECT_EQ(plain.figures()[1].toMap().value(u"label"_s).toString(), u"longest, Editor at 09:00"_s);
}

TEST_F(ReportCardsTest, ThingsCardListsActsAndCopies)
{
    QString links;
    for (int i = 1; i <= 8; ++i)
        links += u"https://site%1.example.com/page "_s.arg(i);
    const QString twelve = u"https://busy.example.org/"_s;
    for (int i = 0; i < 13; ++i)
        store(kNow.addSecs(-3600 + i * 60), u"Browser"_s, i == 0 ? links : twelve);
    const QString present = m_dir.filePath(u"plan.md"_s);
    QFile(present).open(QIODevice::WriteOnly);
    store(kNow.addSecs(-120), u"Editor"_s,
          u"%1 and /home/nobody/gone/draft.txt with Ada Lovelace, write ada@example.com"_s.arg(present));
    store(kNow.addSecs(-60), u"Chat"_s, u"Ada Lovelace said"_s);

    QStringList searches, opened;
    FileManagerFake files;
    auto s = services<ThingsCardModel::Services>();
    s.search = [&](const QString& query) { searches << query; };
    s.openURL = [&](const QUrl& url) { opened << url.toString(); };
    s.fileManager = &files;
    s.locale = kEnglish;
    ThingsCardModel model(s);
    show(kThingsCard, &model, {640, 620});
    EXPECT_EQ(texts("thingsNote"), QStringList{u"Reading…"_s});
    runLoads();

    // Nine links: eight rows and "Show all 9"; the busy one first with its count.
    EXPECT_EQ(test::findAllVisible(m_view.get(), "thingRow").size(), 8);
    EXPECT_EQ(texts("thingCount").first(), u"12×"_s);
    EXPECT_EQ(texts("thingCount").last(), QString());
    EXPECT_EQ(texts("showAllButton"), QStringList{u"Show all 9"_s});
    test::writeReference(m_window, "settings", "things");
    click(test::findVisible(m_view.get(), "showAllButton"));
    EXPECT_EQ(test::findAllVisible(m_view.get(), "thingRow").size(), 9);
    EXPECT_FALSE(test::findVisible(m_view.get(), "showAllButton"));

    click(test::findAllVisible(m_view.get(), "thingAction").first());
    EXPECT_EQ(opened, QStringList{u"https://busy.example.org"_s});
    click(test::findAllVisible(m_view.get(), "thingCopy").first());
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), u"https://busy.example.org"_s);
    EXPECT_TRUE(copied->hasFormat(ClipboardWatcher::kOwnContentType)) << "never captured again";

    // Files: one present (revealed), one gone (searched for); the long list
    // folded again.
    click(segment("kindPicker", u"Files"_s));
    EXPECT_FALSE(test::findVisible(m_view.get(), "showAllButton"));
    ASSERT_EQ(test::findAllVisible(m_view.get(), "thingAction").size(), 2);
    for (QQuickItem* reveal : test::findAllVisible(m_view.get(), "thingAction"))
        click(reveal);
    EXPECT_EQ(files.revealed(), std::vector<QString>{present}) << searches.join(u' ').toStdString();
    EXPECT_EQ(searches, QStringList{u"\"/home/nobody/gone/draft.txt\""_s});

    click(segment("kindPicker", u"People"_s));
    EXPECT_EQ(texts("thingValue"), QStringList{u"Ada Lovelace"_s});
    click(test::findVisible(m_view.get(), "thingAction"));
    EXPECT_EQ(searches.last(), u"\"Ada Lovelace\""_s);

    click(segment("kindPicker", u"Emails"_s));
    EXPECT_EQ(texts("thingValue"), QStringList{u"ada@example.com"_s});

    // "7 days" reads again at once; a period without people says so.
    click(segment("periodPicker", u"7 days"_s));
    EXPECT_EQ(texts("thingsNote"), QStringList{u"Reading…"_s});
    m_db->write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
    runLoads();
    click(segment("kindPicker", u"People"_s));
    EXPECT_EQ(texts("thingsNote"), QStringList{u"No names seen more than once in this period."_s});
    click(segment("kindPicker", u"Links"_s));
    EXPECT_EQ(texts("thingsNote"), QStringList{u"Nothing in this period."_s});
    m_view.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
