// The PDF export: the file-name rule, and a document written through the
// save seam and read back by the file indexer's PDF reader. Its own main:
// laying out text needs a QGuiApplication (offscreen).
#include "ui/home/PdfExport.h"

#include "capture/DocumentReaders.h"
#include "ui/home/InlineMarkdown.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrik {
namespace {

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

TEST(PdfExportTest, AnExportedDocumentReadsBackWithTitleAndBody)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto document =
        pdfDocument(QStringLiteral("Quarterly planning"), QStringLiteral("meeting summary \u00B7 Mar 5, 2026"),
                    QStringLiteral("We agreed on the roadmap.\n\n**Decisions**\n- Ship the beta\n# Next steps\nWrite the plan"));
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
    for (const char* expected : {"Quarterly planning", "We agreed on the roadmap.", "Decisions", "Ship the beta", "Next steps",
                                 "Write the plan", "Exported from Tavrik on"}) {
        EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected << " in " << flat.toStdString();
    }
    EXPECT_FALSE(flat.contains(QStringLiteral("**")));
}

TEST(PdfExportTest, CancellingOrFailingWritesNothing)
{
    QTemporaryDir dir;
    const auto document = pdfDocument(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("B"));
    EXPECT_FALSE(exportPDF(*document, QStringLiteral("T"), [](const QString&, const QString&) { return std::optional<QString>(); }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/T.pdf"));
    EXPECT_FALSE(exportPDF(*document, QStringLiteral("T"), [&](const QString&, const QString&) { return std::optional(missing); }));
    EXPECT_FALSE(QFile::exists(missing));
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
