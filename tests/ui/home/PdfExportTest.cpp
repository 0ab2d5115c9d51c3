// The PDF export: the file-name rule, and a document written through the
// save seam and read back by the file indexer's PDF reader. Its own main:
// laying out text needs a QGuiApplication (offscreen).
#include "ui/home/PdfExport.h"

#include "capture/DocumentReaders.h"
#include "database/Records.h"
#include "ui/home/InlineMarkdown.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

const PdfContext kContext{QDateTime(QDate(2026, 3, 9), QTime(14, 30), QTimeZone::utc()), QLocale(QLocale::English, QLocale::UnitedStates),
                          QTimeZone::utc()};

MeetingRecord meetingAt(const std::optional<QString>& speakerNames)
{
    MeetingRecord meeting;
    meeting.title = u"Weekly sync"_s;
    meeting.startedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc());
    meeting.speakerNames = speakerNames;
    return meeting;
}

TranscriptSegment line(std::int64_t id, int second, const QString& speaker)
{
    TranscriptSegment segment;
    segment.id = id;
    segment.at = QDateTime(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc()).addSecs(second);
    segment.speaker = speaker;
    segment.text = u"Line"_s;
    return segment;
}

QStringList boldPieces(const QTextBlock& block)
{
    QStringList bold;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
            bold.append(it.fragment().text());
    }
    return bold;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The left edge of the last word `word` in pdftotext's -bbox page.
double wordLeft(const QString& boxes, const QString& word)
{
    double left = -1;
    QRegularExpressionMatchIterator matches =
        QRegularExpression(u"<word xMin=\"([0-9.]+)\"[^>]*>"_s + QRegularExpression::escape(word) + u"</word>"_s).globalMatch(boxes);
    while (matches.hasNext())
        left = matches.next().captured(1).toDouble();
    EXPECT_GE(left, 0) << word.toStdString();
    return left;
}

TEST(PdfExportTest, FileNamesDropPathAndShellCharacters)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Weekly review"), QStringLiteral("Weekly review.pdf")},
        {QStringLiteral("a/b\\c:d?e%f*g|h\"i<j>k"), QStringLiteral("a b c d e f g h i j k.pdf")},
        {QStringLiteral("  \n Notes \n"), QStringLiteral("Notes.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".. .. etc passwd.pdf")},
        {QStringLiteral(" / : "), QStringLiteral("Tavrik.pdf")},
        {QString(), QStringLiteral("Tavrik.pdf")},
        {QString(130, u'x'), QString(120, u'x') + QStringLiteral(".pdf")},
    };
    for (const auto& [suggested, expected] : cases) {
        SCOPED_TRACE(suggested.toStdString());
        EXPECT_EQ(pdfFileName(suggested), expected);
    }
}

TEST(PdfExportTest, AnExportedItemReadsBackWithTitleAndBody)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto document =
        itemPDF(QStringLiteral("Quarterly planning"), QStringLiteral("meeting summary \u00B7 Mar 5, 2026"),
                QStringLiteral("We agreed on the roadmap.\n\n**Decisions**\n- Ship the beta\n# Next steps\nWrite the plan"), kContext);
    QString offered;
    QString message;
    const auto url = exportPDF(*document, QStringLiteral("Quarterly: planning?"), [&](const QString& fileName, const QString& shown) {
        offered = fileName;
        message = shown;
        return std::optional(dir.filePath(fileName));
    });
    EXPECT_EQ(offered, u"Quarterly  planning.pdf");
    EXPECT_EQ(message, u"The PDF is a plain copy outside Tavrik's encrypted storage.");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), dir.filePath(offered));

    const std::optional<QString> text = DocumentReaders::pdfText(url->toLocalFile(), nullptr);
    ASSERT_TRUE(text);
    const QString flat = text->simplified();
    for (const char* expected :
         {"Quarterly planning", "We agreed on the roadmap.", "Decisions", "Ship the beta", "Next steps", "Write the plan",
          "Exported from Tavrik on Mar 9, 2026, 2:30 PM. Written on this computer; check names, "
          "numbers and dates against the recording."}) {
        EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected << " in " << flat.toStdString();
    }
    EXPECT_FALSE(flat.contains(QStringLiteral("**")));
}

TEST(PdfExportTest, CancellingOrFailingWritesNothing)
{
    QTemporaryDir dir;
    const auto document = itemPDF(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("B"), kContext);
    EXPECT_FALSE(exportPDF(*document, QStringLiteral("T"), [](const QString&, const QString&) { return std::optional<QString>(); }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/T.pdf"));
    EXPECT_FALSE(exportPDF(*document, QStringLiteral("T"), [&](const QString&, const QString&) { return std::optional(missing); }));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(PdfExportTest, ListLinesDropEmptyLinesAndOnlyTheDashMarker)
{
    const std::pair<std::optional<QString>, QStringList> cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("\n \t\n"), {}},
        {QStringLiteral("- Ship it\n\n\t- Call Ana \n* Starred\n\u2022 Dotted\n-Tight\n- "),
         {QStringLiteral("Ship it"), QStringLiteral("Call Ana"), QStringLiteral("* Starred"), QStringLiteral("\u2022 Dotted"),
          QStringLiteral("-Tight"), QStringLiteral("-")}},
        {QStringLiteral("- - nested"), {QStringLiteral("- nested")}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(pdfListLines(text), expected);
    }
}

TEST(PdfExportTest, MeetingMetaLineShowsLengthAndEachSpeakerOnce)
{
    MeetingRecord meeting = meetingAt(QStringLiteral("{\"others-1\":\"Ana\",\"others-2\":\"Ana\",\"others-3\":\"\"}"));
    const QDateTime start = meeting.startedAt;
    const QList<TranscriptSegment> lines = {line(1, 0, u"you"_s),       line(2, 5, u"others-1"_s),  line(3, 9, u"you"_s),
                                            line(4, 12, u"others-2"_s), line(5, 15, u"others-3"_s), line(6, 20, u"Bea"_s)};
    const QString day = u"Thursday, March 5, 2026, 9:41 AM"_s;
    const struct {
        const char* name;
        std::optional<QDateTime> end;
        QList<TranscriptSegment> lines;
        QString expected;
    } cases[] = {
        {"no end, no lines", std::nullopt, {}, day},
        {"45 minutes and a half", start.addSecs(45 * 60 + 30), {}, day + u" \u00B7 45 min"_s},
        {"20 seconds", start.addSecs(20), {}, day + u" \u00B7 1 min"_s},
        {"end before start", start.addSecs(-600), {}, day + u" \u00B7 1 min"_s},
        {"speakers sorted, once each", start.addSecs(3600), lines, day + u" \u00B7 60 min \u00B7 Ana, Bea, Speaker 3, You"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meeting.endedAt = c.end;
        EXPECT_EQ(meetingPdfMeta(meeting, c.lines, kContext), c.expected);
    }
}

// One item body line: the block it becomes, what kind of block, and which
// of its pieces are bold.
TEST(PdfExportTest, ItemBodyLinesBecomeHeadingsBulletsGapsAndParagraphs)
{
    enum Kind { Heading, Bullet, Gap, Paragraph };
    const struct {
        QString line;
        QString text;
        Kind kind;
        QStringList bold;
    } cases[] = {
        {u"## Next steps ##"_s, u"Next steps"_s, Heading, {u"Next steps"_s}},
        {u"  **Decisions**\t"_s, u"Decisions"_s, Heading, {u"Decisions"_s}},
        {u"****"_s, QString(), Paragraph, {}},
        {QString(), QString(), Gap, {}},
        {u"* x"_s, u"\u2022\tx"_s, Bullet, {}},
        {u"* **Bold** start"_s, u"\u2022\tBold start"_s, Bullet, {u"Bold"_s}},
        {u"- dash"_s, u"\u2022\tdash"_s, Bullet, {}},
        {u"\u2022 dot"_s, u"\u2022\tdot"_s, Bullet, {}},
        {u"*not a bullet*"_s, u"*not a bullet*"_s, Paragraph, {}},
        {u"Ship **on Friday** or **Monday**"_s, u"Ship on Friday or Monday"_s, Paragraph, {u"on Friday"_s, u"Monday"_s}},
        {u"Keep **the rest bold"_s, u"Keep the rest bold"_s, Paragraph, {u"the rest bold"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto document = itemPDF(u"Title"_s, u"Meta"_s, c.line, kContext);
        // Title, meta line, the body's one block, footer.
        ASSERT_EQ(document->blockCount(), 4);
        const QTextBlock block = document->findBlockByNumber(2);
        EXPECT_EQ(block.text(), c.text);
        const QTextBlockFormat format = block.blockFormat();
        switch (c.kind) {
        case Heading:
            EXPECT_EQ(format.topMargin(), 12);
            EXPECT_EQ(format.bottomMargin(), 5);
            break;
        case Bullet:
            EXPECT_EQ(format.leftMargin(), 14);
            EXPECT_EQ(format.textIndent(), -14);
            ASSERT_EQ(format.tabPositions().size(), 1);
            EXPECT_EQ(format.tabPositions()[0].position, 14);
            break;
        case Gap:
            EXPECT_EQ(block.charFormat().fontPointSize(), 6);
            break;
        case Paragraph:
            EXPECT_EQ(format.leftMargin(), 0);
            EXPECT_EQ(format.bottomMargin(), 4);
            break;
        }
        if (c.kind != Heading) {
            EXPECT_EQ(boldPieces(block), c.bold);
        }
    }
}

// A long meeting written to a file and read back with poppler's tools.
TEST(PdfExportTest, ALongMeetingIsWrittenOnA4PagesWithEveryPart)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    const QString pdfinfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";

    MeetingRecord meeting = meetingAt(QStringLiteral("{\"others-1\":\"Ana Lima\"}"));
    meeting.endedAt = meeting.startedAt.addSecs(3 * 3600);
    meeting.summary = u"We planned the **launch**."_s;
    meeting.decisions = u"- Ship on Friday\n- Hire a designer"_s;
    meeting.actionItems = u"Send the notes\n- Book the room"_s;
    QList<TranscriptSegment> lines;
    QHash<std::int64_t, QString> translations;
    for (int i = 0; i < 2000; ++i) {
        lines.append(line(i + 1, i * 5, i % 2 ? u"others-1"_s : u"you"_s));
        lines.back().text = QStringLiteral("Line %1 of the budget talk, long enough that a few of these words wrap onto a second "
                                           "line under the text column of the page.")
                                .arg(i + 1);
    }
    translations.insert(3, u"Dritte Zeile übersetzt"_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"meeting.pdf"_s);
    const auto url = exportMeetingPDF(
        meeting, lines, translations, u"unused"_s, path,
        [](const QString&, const QString&) -> std::optional<QString> {
            ADD_FAILURE() << "a known destination asks nothing";
            return std::nullopt;
        },
        kContext);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), path);

    const QString info = run(pdfinfo, {path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page size:\\s+595 x 842 pts"_s))) << info.toStdString();
    const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GT(pages.captured(1).toInt(), 50);

    const QString text = run(pdftotext, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    const QString flat = text.simplified();
    for (
        const QString& expected :
        {u"Weekly sync"_s, u"Summary We planned the **launch**."_s, u"Decisions \u2022 Ship on Friday \u2022 Hire a designer"_s,
         u"Action items \u2610 Send the notes \u2610 Book the room"_s, u"Transcript"_s, u"9:41"_s, u"You Line 1 of the budget talk"_s,
         u"Ana Lima Line 2000 of the budget talk"_s, u"Dritte Zeile übersetzt"_s,
         u"Exported from Tavrik on Mar 9, 2026, 2:30 PM. Written on this computer; check names, numbers and dates against the recording."_s}) {
        EXPECT_TRUE(flat.contains(QString(expected).simplified())) << expected.toStdString();
    }
    EXPECT_EQ(text.count(u"of the budget talk"_s), 2000);
    EXPECT_EQ(text.count(u'\f'), pages.captured(1).toInt());

    // The faces: regular, bold and italic sans, and the monospaced times.
    if (const QString pdffonts = QStandardPaths::findExecutable(u"pdffonts"_s); !pdffonts.isEmpty()) {
        const QStringList fonts = run(pdffonts, {path}).split(u'\n').mid(2);
        for (const QString& face : {u"Bold"_s, u"Italic"_s, u"Mono"_s}) {
            EXPECT_TRUE(
                std::any_of(fonts.begin(), fonts.end(), [&](const QString& font) { return font.section(u' ', 0, 0).contains(face); }))
                << face.toStdString() << " in " << fonts.join(u'\n').toStdString();
        }
    }

    // Where words stand: 54-point margins, the bullet's text at the tab
    // stop (14), a transcript's speaker at 44 and its text at 120.
    const QString boxes = run(pdftotext, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s});
    EXPECT_NEAR(wordLeft(boxes, u"Weekly"_s), 54, 1);
    EXPECT_NEAR(wordLeft(boxes, u"Hire"_s), 54 + 14, 1);
    EXPECT_NEAR(wordLeft(boxes, u"Ana"_s), 54 + 44, 1);
    EXPECT_NEAR(wordLeft(boxes, u"Dritte"_s), 54 + 120, 1);
}

TEST(PdfExportTest, AShortDocumentIsOneA4Page)
{
    const QString pdfinfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"short.pdf"_s);
    ASSERT_TRUE(writePDF(*itemPDF(QString(), QString(), QString(), kContext), QUrl::fromLocalFile(path).toString()));
    const QString info = run(pdfinfo, {path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+1\\n"_s))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page size:\\s+595 x 842 pts"_s))) << info.toStdString();
}

// A write that cannot finish keeps what was at the destination.
TEST(PdfExportTest, AFailedWriteKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const auto document = itemPDF(u"T"_s, u"S"_s, u"Body"_s, kContext);
    const QString old = dir.filePath(u"old.pdf"_s);
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    const auto earlierKept = [&] {
        QFile file(old);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "earlier";
    };

    // The disk fills up: writes past 512 bytes fail.
    {
        const auto handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 512;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const bool written = writePDF(*document, old);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, handler);
        EXPECT_FALSE(written);
        EXPECT_TRUE(earlierKept());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.pdf"_s}) << "no temporary file is left";
    }

    // A folder where the file should go.
    const QString folder = dir.filePath(u"folder.pdf"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(writePDF(*document, folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A folder that cannot be written (the superuser writes anyway).
    if (::geteuid() != 0) {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(writePDF(*document, old));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(earlierKept());
    }
}

TEST(PdfExportTest, AMeetingWithoutDestinationAsksWhereAndHasNoTranscript)
{
    MeetingRecord meeting = meetingAt(std::nullopt);
    meeting.title.clear();
    QTemporaryDir dir;
    QString offered;
    const auto url = exportMeetingPDF(
        meeting, {}, {}, u"Meeting 3/5/26"_s, std::nullopt,
        [&](const QString& fileName, const QString&) {
            offered = fileName;
            return std::optional(dir.filePath(fileName));
        },
        kContext);
    EXPECT_EQ(offered, u"Meeting 3 5 26.pdf"_s);
    ASSERT_TRUE(url);
    const auto document = meetingPDF(meeting, {}, {}, kContext);
    EXPECT_EQ(document->firstBlock().text(), u"Meeting"_s);
    EXPECT_FALSE(document->toPlainText().contains(u"Transcript"_s));
    EXPECT_FALSE(document->toPlainText().contains(u"Summary"_s));
}

// What Qt's rich-text views make of the converted text: blanks and line
// breaks as stored, the marks gone, a web link an anchor and nothing else.
TEST(InlineMarkdownTest, QtRichTextKeepsBlanksAndStyles)
{
    QTextDocument document;
    document.setHtml(
        inlineMarkdown(QStringLiteral("We met.\n\n**Decisions**\n- Ship  it\n[x](javascript:alert(1)) [y](https://example.com)")));
    EXPECT_EQ(document.toPlainText(), u"We met.\n\nDecisions\n- Ship  it\nx y");

    QStringList bold;
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontWeight() >= QFont::Bold)
                bold.append(fragment.text());
            if (fragment.charFormat().isAnchor())
                anchors.append(fragment.charFormat().anchorHref());
        }
    }
    EXPECT_EQ(bold, QStringList{QStringLiteral("Decisions")});
    EXPECT_EQ(anchors, QStringList{QStringLiteral("https://example.com")});
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
