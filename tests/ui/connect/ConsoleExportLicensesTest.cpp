// The SQL console, the export card and the licences window offscreen over a
// real encrypted store and temporary folders: what each shows for a run, an
// export and a selection, and the exact bytes they copy and read. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/connect/<view>/ for review.
#include "ui/connect/ExportCardModel.h"
#include "ui/connect/LicensesModel.h"
#include "ui/connect/SqlConsoleModel.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/settings/CardTestSupport.h"
#include "ui/settings/FileDialogProbe.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/StatisticsStore.h"
#include "storage/Exporter.h"
#include "support/HeldWork.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), Qt::UTC);

class ConsoleExportLicensesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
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
        s.background = m_pending.runner();
        return s;
    }

    // Runs the held background work and lets its results land.
    void runPending()
    {
        m_pending.run();
        if (m_window.isVisible())
            m_window.grabWindow();
    }

    void insertCaptures(const QStringList& apps)
    {
        QList<CaptureRecord> records;
        for (qsizetype i = 0; i < apps.size(); ++i) {
            CaptureRecord record;
            record.capturedAt = kNow.addSecs(-3600 + i);
            record.bundleID = u"org.example."_s + apps.at(i).toLower();
            record.appName = apps.at(i);
            record.text = u"seen in "_s + apps.at(i);
            records << record;
        }
        m_db->captures().insertCapture(records);
    }

    std::int64_t captureCount()
    {
        return m_db->statistics().runReadOnlyQuery(u"SELECT COUNT(*) FROM capture"_s, 1).rows.at(0).at(0).toLongLong();
    }

    void show(const char* document, QObject* model, QSize size)
    {
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QString textOf(const char* name)
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    test::HeldWork m_pending;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

const char* const kConsole = "import QtQuick\nimport Tavrik.Connect\nItem { required property SqlConsoleModel model; implicitHeight: "
                             "c.implicitHeight; SqlConsole { id: c; width: parent.width; model: parent.model } }";
const char* const kExportCard = "import Tavrik.Connect\nExportCard {}";
const char* const kLicenses = "import Tavrik.Connect\nLicensesView {}";

// ---- SQL console ------------------------------------------------------------

TEST_F(ConsoleExportLicensesTest, ConsoleRunsTheDefaultStatementAndKeepsOneRunAtATime)
{
    insertCaptures({u"Mail"_s, u"Editor"_s, u"Mail"_s, u"Mail"_s, u"Editor"_s, u"Browser"_s});
    SqlConsoleModel model(services<SqlConsoleModel::Services>());
    show(kConsole, &model, {640, 480});
    EXPECT_EQ(model.sql(), SqlConsoleModel::kDefaultStatement);
    EXPECT_EQ(textOf("countText"), u"<hidden>"_s);
    EXPECT_FALSE(find("resultGrid"));
    test::writeReference(m_window, "connect/SqlConsole", "fresh");

    // Ctrl+Return in the editor runs; pressed again meanwhile it starts nothing.
    m_window.requestActivate();
    find("sqlEditor")->forceActiveFocus();
    QTest::keyClick(&m_window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(m_pending.size(), 1u);
    EXPECT_EQ(model.sql(), SqlConsoleModel::kDefaultStatement) << "no line break typed";
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf("runButton"), u"Running…"_s);
    EXPECT_FALSE(find("runButton")->isEnabled());
    QTest::keyClick(&m_window, Qt::Key_Return, Qt::ControlModifier);
    model.run();
    EXPECT_EQ(m_pending.size(), 1u);
    runPending();

    EXPECT_FALSE(model.running());
    EXPECT_EQ(textOf("runButton"), u"Run"_s);
    ASSERT_TRUE(model.result());
    EXPECT_EQ(model.result()->columns, (QStringList{u"appName"_s, u"moments"_s}));
    EXPECT_EQ(model.result()->rows, (std::vector<QStringList>{{u"Mail"_s, u"3"_s}, {u"Editor"_s, u"2"_s}, {u"Browser"_s, u"1"_s}}));
    EXPECT_EQ(textOf("countText"), u"3 rows"_s);
    EXPECT_TRUE(find("resultGrid"));
    test::writeReference(m_window, "connect/SqlConsole", "result");

    // The previous grid stays while the next statement runs.
    model.setSql(u"SELECT appName FROM capture LIMIT 1"_s);
    model.run();
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("resultGrid"));
    EXPECT_EQ(textOf("countText"), u"3 rows"_s);
    runPending();
    EXPECT_EQ(textOf("countText"), u"1 row"_s);
    m_view.reset();
}

TEST_F(ConsoleExportLicensesTest, ConsoleRefusesWritesAndBadTextsAndRecoversOnTheNextRun)
{
    insertCaptures({u"Mail"_s, u"Editor"_s});
    SqlConsoleModel model(services<SqlConsoleModel::Services>());
    show(kConsole, &model, {640, 480});
    model.run();
    runPending();
    ASSERT_TRUE(find("resultGrid"));

    // Each failure reads as a sentence, never as SQLite's codes.
    struct Case {
        QString sql;
        QString message;
    };
    for (const Case& c : {Case{u"DELETE FROM capture"_s, u"Only read-only statements are allowed."_s},
                          Case{u"SELECT 1; SELECT 2"_s, u"Multiple statements were found; the console runs one at a time."_s},
                          Case{QString(), u"The text holds no statement."_s},
                          Case{u"SELECT missing FROM nowhere"_s, u"No such table: nowhere"_s},
                          Case{u"SELECT missing FROM capture"_s, u"No such column: missing"_s},
                          Case{u"SELEC appName FROM capture"_s, u"Syntax error near \"SELEC\"."_s},
                          Case{u"SELECT (1"_s, u"The statement is incomplete."_s}}) {
        SCOPED_TRACE(c.sql.toStdString());
        model.setSql(c.sql);
        model.run();
        runPending();
        EXPECT_FALSE(model.result()) << "a failure drops the previous result";
        EXPECT_FALSE(find("resultGrid"));
        EXPECT_EQ(textOf("countText"), u"<hidden>"_s);
        ASSERT_TRUE(find("failureNotice"));
        EXPECT_EQ(find("failureNotice")->property("title").toString(), u"The query did not run."_s);
        EXPECT_EQ(model.error(), c.message);
        if (c.sql.startsWith(u"DELETE"))
            test::writeReference(m_window, "connect/SqlConsole", "refused");
    }
    EXPECT_EQ(captureCount(), 2) << "nothing was deleted";

    model.setSql(u"SELECT appName FROM capture ORDER BY id"_s);
    model.run();
    runPending();
    EXPECT_FALSE(find("failureNotice"));
    EXPECT_TRUE(find("resultGrid"));
    EXPECT_EQ(textOf("countText"), u"2 rows"_s);
    m_view.reset();
}

TEST_F(ConsoleExportLicensesTest, ConsoleCountsUpToTheLimitAndMarksATruncatedResult)
{
    SqlConsoleModel model(services<SqlConsoleModel::Services>());
    const auto series = [](int n) {
        return u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i FROM n"_s.arg(n);
    };
    struct Case {
        int yielded;
        QString count;
        bool truncated;
    };
    for (const Case& c :
         {Case{500, u"500 rows"_s, false}, Case{501, u"500 rows (truncated)"_s, true}, Case{5000, u"500 rows (truncated)"_s, true}}) {
        SCOPED_TRACE(c.yielded);
        model.setSql(series(c.yielded));
        model.run();
        runPending();
        ASSERT_TRUE(model.result()) << model.error().toStdString();
        EXPECT_EQ(model.countText(), c.count);
        EXPECT_EQ(model.result()->rows.size(), 500u);
        EXPECT_EQ(model.result()->truncated, c.truncated);
        EXPECT_EQ(model.grid()->rowCount(), 501) << "the names and every row";
    }

    // No rows: the count and the names, nothing more.
    model.setSql(u"SELECT appName, text FROM capture"_s);
    model.run();
    runPending();
    EXPECT_EQ(model.countText(), u"0 rows"_s);
    EXPECT_TRUE(model.showsGrid());
    EXPECT_EQ(model.grid()->rowCount(), 1);
}

TEST_F(ConsoleExportLicensesTest, CopyAsTSVKeepsTheFullTextsWhileTheGridCutsThem)
{
    QString copied;
    auto s = services<SqlConsoleModel::Services>();
    s.copy = [&copied](const QString& text) { copied = text; };
    SqlConsoleModel model(std::move(s));

    // 130 user-perceived characters, each two code units long.
    const QString flags = QString(u"🙂"_s).repeated(130);
    model.setSql(u"SELECT 'a' || char(9) || 'b' AS first, 'line' || char(10) || 'next' AS second, 0.1 AS third, 1.0 AS fourth, NULL AS "
                 "fifth, zeroblob(16) AS sixth, 1234567 AS seventh, '%1' AS wide"_s.arg(flags));
    model.run();
    runPending();
    ASSERT_TRUE(model.result()) << model.error().toStdString();
    model.copyAsTSV();
    EXPECT_EQ(copied,
              u"first\tsecond\tthird\tfourth\tfifth\tsixth\tseventh\twide\n"
              "a\tb\tline\nnext\t0.1\t1.0\tNULL\t<16 bytes>\t1234567\t"_s
                  + flags);

    SqlResultGrid& grid = *model.grid();
    EXPECT_EQ(grid.data(grid.index(0, 7), Qt::DisplayRole).toString(), u"wide"_s);
    EXPECT_TRUE(grid.data(grid.index(0, 7), SqlResultGrid::HeaderRole).toBool());
    EXPECT_EQ(grid.data(grid.index(1, 7), Qt::DisplayRole).toString(), QString(u"🙂"_s).repeated(120));
    EXPECT_EQ(grid.data(grid.index(1, 1), Qt::DisplayRole).toString(), u"line next"_s) << "one line per cell";

    // Two columns and one row: two lines, nothing after the last value.
    EXPECT_EQ(SqlConsoleModel::tsv({{u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}}, false}).toUtf8(), QByteArray("a\tb\n1\t2"));
}

TEST_F(ConsoleExportLicensesTest, ConsoleDoesNothingWithoutAStore)
{
    m_open = false;
    SqlConsoleModel model(services<SqlConsoleModel::Services>());
    model.run();
    EXPECT_TRUE(m_pending.empty());
    EXPECT_FALSE(model.running());
    EXPECT_FALSE(model.result());
    EXPECT_TRUE(model.error().isEmpty());
}

// ---- Export card ------------------------------------------------------------

TEST_F(ConsoleExportLicensesTest, ExportCardWritesIntoANewFolderAndKeepsAnEarlierResultBesideAFailure)
{
    insertCaptures({u"Mail"_s, u"Editor"_s, u"Mail"_s});
    const std::int64_t meeting = m_db->meetings().insertMeeting(kNow.addSecs(-7200), u"en-US"_s);
    m_db->meetings().endMeeting(meeting, kNow.addSecs(-5400));

    std::optional<QString> chosen;
    int panels = 0;
    QStringList revealed;
    ManualClock clock(kNow);
    auto s = services<ExportCardModel::Services>();
    s.chooseFolder = [&] {
        ++panels;
        return chosen;
    };
    bool revealAnswer = true;
    s.reveal = [&revealed, &revealAnswer](const QString& path) {
        revealed << path;
        return revealAnswer;
    };
    QStringList copied;
    s.copyText = [&copied](const QString& text) { copied << text; };
    s.clock = &clock;
    ExportCardModel model(std::move(s));
    show(kExportCard, &model, {600, 260});
    test::writeReference(m_window, "connect/ExportCard", "fresh");

    // Cancelling the panel changes nothing.
    model.chooseFolderAndExport();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(m_pending.empty());
    EXPECT_EQ(textOf("exportButton"), u"Export…"_s);
    EXPECT_FALSE(find("resultRow"));

    const QString destination = m_dir.filePath(u"exports"_s);
    chosen = destination;
    model.chooseFolderAndExport();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf("exportButton"), u"Exporting…"_s);
    EXPECT_FALSE(find("exportButton")->isEnabled());
    model.chooseFolderAndExport();
    EXPECT_EQ(panels, 2) << "no panel while an export runs";
    runPending();

    const QStringList made = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.front().startsWith(Exporter::kFolderPrefix));
    ASSERT_TRUE(model.lastResult());
    EXPECT_EQ(model.lastResult()->folder, QDir(destination).filePath(made.front()));
    EXPECT_EQ(textOf("summaryText"), u"3 memories, 1 meeting → "_s + made.front());
    EXPECT_EQ(textOf("exportButton"), u"Export…"_s);
    EXPECT_TRUE(QFile::exists(QDir(model.lastResult()->folder).filePath(Exporter::kCapturesFileName)));
    click(find("revealButton"));
    runPending();
    EXPECT_EQ(revealed, QStringList{model.lastResult()->folder}) << "the export folder, not the chosen one";
    EXPECT_FALSE(find("revealNotice"));
    test::writeReference(m_window, "connect/ExportCard", "exported");

    // No file manager came: the card says so and offers the path to copy.
    revealAnswer = false;
    click(find("revealButton"));
    runPending();
    ASSERT_TRUE(find("revealNotice"));
    EXPECT_EQ(find("revealNotice")->property("title").toString(), ExportCardModel::kNoFileManager);
    EXPECT_EQ(textOf("folderPath"), model.lastResult()->folder);
    click(find("copyPathButton"));
    EXPECT_EQ(copied, QStringList{model.lastResult()->folder});
    test::writeReference(m_window, "connect/ExportCard", "notShown");
    revealAnswer = true;
    click(find("revealButton"));
    runPending();
    EXPECT_FALSE(find("revealNotice")) << "a later show that worked clears it";

    // A folder that cannot be made (a file stands in its way); the earlier
    // result stays beside the notice.
    QFile blocker(m_dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    chosen = blocker.fileName() + u"/inside"_s;
    model.chooseFolderAndExport();
    runPending();
    EXPECT_TRUE(find("resultRow"));
    ASSERT_TRUE(find("failureNotice"));
    EXPECT_EQ(find("failureNotice")->property("title").toString(), u"The export did not finish."_s);
    EXPECT_FALSE(model.error().isEmpty());
    test::writeReference(m_window, "connect/ExportCard", "failed");

    // The next export clears the notice as soon as its folder is chosen, and
    // a later moment makes a second folder.
    clock.advance(std::chrono::seconds(90));
    chosen = destination;
    model.chooseFolderAndExport();
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("failureNotice"));
    runPending();
    EXPECT_EQ(QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    EXPECT_NE(QFileInfo(model.lastResult()->folder).fileName(), made.front());
    m_view.reset();
}

TEST_F(ConsoleExportLicensesTest, ExportPanelOpensInTheHomeFolder)
{
    QString home;
    const std::optional<QString> shown = test::folderFileDialogOpensIn([] { ExportCardModel::askFolder(); }, &home);
    if (!shown)
        GTEST_SKIP() << "no widget application or no file dialog";
    EXPECT_EQ(*shown, home) << "not the folder the program was started from";
}

TEST_F(ConsoleExportLicensesTest, ExportCardOpensNoPanelWithoutAStore)
{
    m_open = false;
    int panels = 0;
    auto s = services<ExportCardModel::Services>();
    s.chooseFolder = [&panels] {
        ++panels;
        return std::optional<QString>(u"/"_s);
    };
    ExportCardModel model(std::move(s));
    model.chooseFolderAndExport();
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(model.exporting());
}

// ---- Licences ---------------------------------------------------------------

TEST_F(ConsoleExportLicensesTest, LicenceTextJoinsTheReadableDocuments)
{
    const QString folder = m_dir.filePath(u"licenses"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&folder](const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name + u".txt"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const LicenseEntry entry{u"e"_s, u"E"_s, u"w"_s, u"L"_s, {u"one"_s, u"two"_s}, u"example.org"_s};
    EXPECT_EQ(entry.licenseText(folder), QString()) << "none readable";
    write(u"two"_s, "Second ü");
    EXPECT_EQ(entry.licenseText(folder), u"Second ü"_s) << "one alone, no rule";
    write(u"one"_s, "First");
    EXPECT_EQ(entry.licenseText(folder), u"First\n\n——————————\n\nSecond ü"_s);

    // Every document the table names is compiled in; an entry without one
    // says where its terms are published instead.
    for (const LicenseEntry& listed : LicenseEntry::all()) {
        SCOPED_TRACE(listed.id.toStdString());
        for (const QString& name : listed.files) {
            EXPECT_TRUE(QFile::exists(LicenseEntry::kFolder + u'/' + name + u".txt"_s)) << name.toStdString();
        }
        if (listed.files.isEmpty()) {
            EXPECT_EQ(listed.termsURL.scheme(), u"https"_s);
        } else {
            EXPECT_FALSE(listed.licenseText().isEmpty());
        }
    }
}

// The Gemma terms may not be copied into the build: the entry and its pane
// say where Google publishes them, and the button opens that page.
TEST_F(ConsoleExportLicensesTest, TermsThisBuildDoesNotCarryOpenWhereTheyArePublished)
{
    LicensesModel model([] {});
    ASSERT_EQ(model.selectedID(), u"embeddinggemma"_s);
    EXPECT_FALSE(model.what().contains(u"reproduced below"_s));
    EXPECT_EQ(model.shownText(), LicensesModel::kPublishedText + u"https://ai.google.dev/gemma/terms"_s);
    EXPECT_FALSE(model.canOpenTerms()) << "nothing to open them with";

    QList<QUrl> opened;
    model.setOpenURL([&opened](const QUrl& url) { opened << url; });
    show(kLicenses, &model, {860, 600});
    m_view->setPosition({0, 0});
    m_view->setSize({860, 600});
    EXPECT_TRUE(model.canOpenTerms());
    click(find("openTermsButton"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://ai.google.dev/gemma/terms"_s)});
    EXPECT_EQ(textOf("licenseText"), model.shownText());
    test::writeReference(m_window, "connect/Licenses", "published-terms");

    model.open(u"whisper"_s);
    EXPECT_FALSE(model.canOpenTerms()) << "its text is shipped";
    EXPECT_FALSE(find("openTermsButton"));
    m_view.reset();
}

TEST_F(ConsoleExportLicensesTest, LicensesWindowFollowsTheSelectionAndKeepsItForAnUnknownID)
{
    int shown = 0;
    LicensesModel model([&shown] { ++shown; });
    EXPECT_EQ(model.selectedID(), u"embeddinggemma"_s);
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row), LicensesModel::IdRole).toString();
    EXPECT_EQ(ids.mid(0, 7),
              (QStringList{u"embeddinggemma"_s, u"qwen3"_s, u"whisper"_s, u"whisper.cpp"_s, u"llama.cpp"_s, u"sqlcipher"_s, u"fonts"_s}));

    show(kLicenses, &model, {860, 600});
    // A window's whole content, not a card on a page.
    m_view->setPosition({0, 0});
    m_view->setSize({860, 600});
    EXPECT_EQ(model.shownText(), LicensesModel::kPublishedText + u"https://ai.google.dev/gemma/terms"_s);

    model.open(u"whisper"_s);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(model.name(), u"Whisper large-v3-turbo"_s);
    EXPECT_EQ(model.subtitle(), u"MIT · github.com/openai/whisper"_s);
    EXPECT_TRUE(model.shownText().contains(u"Copyright (c) 2022 OpenAI"_s));

    // An unknown id still shows the window on the previous entry.
    int changes = 0;
    QObject::connect(&model, &LicensesModel::selectedIDChanged, [&changes] { ++changes; });
    model.open(u"no-such-model"_s);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(model.selectedID(), u"whisper"_s);
    model.setSelectedID(u"whisper"_s);
    EXPECT_EQ(changes, 0) << "the same id notifies nobody";

    // A click on a row selects it.
    QQuickItem* fonts = nullptr;
    for (QQuickItem* row : test::findAllVisible(m_window.contentItem(), "licenseRow"))
        if (row->property("entryID").toString() == u"fonts")
            fonts = row;
    // Its long name reads whole in the sidebar, on two lines.
    QQuickItem* fontsName = test::findVisible(fonts, "licenseName");
    ASSERT_TRUE(fontsName);
    EXPECT_FALSE(fontsName->property("truncated").toBool()) << fontsName->property("text").toString().toStdString();
    EXPECT_EQ(fontsName->property("lineCount").toInt(), 2);
    click(fonts);
    EXPECT_EQ(model.selectedID(), u"fonts"_s);
    EXPECT_TRUE(model.shownText().contains(u"SIL OPEN FONT LICENSE"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(model.shownText().contains(QString(10, QChar(0x2014))));
    EXPECT_EQ(textOf("licenseText"), model.shownText());
    test::writeReference(m_window, "connect/Licenses", "fonts");
    m_view.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
