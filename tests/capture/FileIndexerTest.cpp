#include "capture/FileIndexer.h"
#include "database/DocumentStore.h"

#include "capture/CaptureTestSupport.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <future>

#include <utime.h>

namespace tavrik {
namespace {

// ---- Fixture documents --------------------------------------------------------

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A zip archive with the given members, through libzip.
bool writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    std::vector<QByteArray> keep;
    for (const auto& [name, content] : members) {
        keep.push_back(content);
        zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// A PDF of one page from its content stream and extra objects (numbered from 5).
QByteArray pdf(const QByteArray& pageResources, const QByteArray& content, const QList<QByteArray>& extraObjects, int width = 612,
               int height = 792)
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height)
            + "] /Contents 4 0 R /Resources " + pageResources + " >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects += extraObjects;
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return out;
}

QByteArray textPdf(const QByteArray& line)
{
    return pdf("<< /Font << /F1 5 0 R >> >>", "BT /F1 16 Tf 72 700 Td (" + line + ") Tj ET",
               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// A page that is only a picture of text: what a scanner makes.
QByteArray scannedPdf(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    const QByteArray deflated = qCompress(pixels).mid(4); // qCompress puts a length before the zlib stream
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(grey.width()) + " /Height "
        + QByteArray::number(grey.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length "
        + QByteArray::number(deflated.size()) + " >>\nstream\n" + deflated + "\nendstream";
    const int width = grey.width() / 2;
    const int height = grey.height() / 2;
    return pdf("<< /XObject << /Im1 5 0 R >> >>",
               "q " + QByteArray::number(width) + " 0 0 " + QByteArray::number(height) + " 0 0 cm /Im1 Do Q", {image}, width, height);
}

class FileIndexerTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        ASSERT_TRUE(m_docs.isValid());
        m_indexer = std::make_unique<FileIndexer>(m_database, nullptr, m_clock);
        m_indexer->setOnStatus([this](const FileIndexer::Status& s) {
            std::lock_guard lock(m_statusMutex);
            m_statuses.push_back(s);
        });
    }

    QString doc(const QString& name) const { return m_docs.filePath(name); }

    void runPass()
    {
        m_indexer->startPass();
        m_indexer->waitUntilIdle();
    }

    QStringList storedNames()
    {
        QStringList names;
        const auto stamps = m_database->documents().fileStamps(std::nullopt);
        for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
            names << QFileInfo(it.key()).fileName();
        names.sort();
        return names;
    }

    QString storedText(const QString& name)
    {
        return m_database->read([&](Connection& reader) {
            return reader.queryValue<QString>("SELECT text FROM indexedFile WHERE name = ?", name).value_or(QStringLiteral("<none>"));
        });
    }

    QTemporaryDir m_docs;
    ManualClock m_clock;
    std::unique_ptr<FileIndexer> m_indexer;
    std::mutex m_statusMutex;
    std::vector<FileIndexer::Status> m_statuses;
};

TEST_F(FileIndexerTest, AFixtureFolderGivesExactlyTheExpectedRows)
{
    ASSERT_TRUE(writeFile(doc("notes.md"), "# Launch\n\nMeeting   notes\t\tabout the launch.\n\n\n\nNext step."));
    ASSERT_TRUE(writeFile(doc("page.html"),
                          "<html><head><style>p{}</style><script type=\"text/javascript\">var hiddenScript = 1;</script>"
                          "</head><body><p>Visible &amp; kept</p></body></html>"));
    ASSERT_TRUE(writeFile(doc("keys.txt"), "deploy with AKIAIOSFODNN7EXAMPLE today"));
    ASSERT_TRUE(writeFile(doc("latin1.txt"), QByteArray("caf\xe9 cr\xe8me", 10)));
    ASSERT_TRUE(writeFile(doc("letter.rtf"),
                          "{\\rtf1\\ansi\\ansicpg1254{\\fonttbl{\\f0 Arial;}}{\\info{\\title hidden}}\\f0 Merhaba "
                          "\\'dd\\'fe\\u351?irket\\par Second line\\tab end}"));
    ASSERT_TRUE(writeZip(doc("report.docx"),
                         {{"word/document.xml",
                           "<w:document><w:body><w:p><w:r><w:t>Docx paragraph one</w:t></w:r></w:p>"
                           "<w:p><w:r><w:t>Second &amp; last</w:t></w:r></w:p></w:body></w:document>"},
                          {"word/styles.xml", "<w:styles>not read</w:styles>"}}));
    ASSERT_TRUE(writeZip(doc("deck.pptx"),
                         {{"ppt/presentation.xml", "<p>not read</p>"},
                          {"ppt/slides/slide1.xml",
                           "<p:sld><a:p><a:r><a:t>Slide title</a:t></a:r></a:p>"
                           "<a:p><a:r><a:t>First bullet</a:t></a:r></a:p></p:sld>"},
                          {"ppt/notesSlides/notesSlide1.xml", "<a:p><a:t>Speaker note</a:t></a:p>"}}));
    ASSERT_TRUE(writeZip(doc("sheet.xlsx"),
                         {{"xl/sharedStrings.xml", "<sst><si><t>Revenue</t></si><si><t>Costs</t></si></sst>"},
                          {"xl/worksheets/sheet1.xml", "<c>not read</c>"}}));
    ASSERT_TRUE(writeZip(doc("letter.odt"),
                         {{"content.xml",
                           "<office:text><text:h>Heading</text:h><text:p>Odt body "
                           "<text:span>text</text:span></text:p></office:text>"},
                          {"styles.xml", "<x>not read</x>"}}));
    ASSERT_TRUE(writeFile(doc("invoice.pdf"), textPdf("Invoice total for consulting services rendered in March")));
    // Left out: sensitive names, hidden files, unsupported and empty files,
    // skipped folders, files over the size cap, links out of the folder.
    ASSERT_TRUE(writeFile(doc("My Passwords.txt"), "nope"));
    ASSERT_TRUE(writeFile(doc("id_rsa.txt"), "nope"));
    ASSERT_TRUE(writeFile(doc(".hidden.txt"), "nope"));
    ASSERT_TRUE(writeFile(doc("picture.png"), "nope"));
    ASSERT_TRUE(writeFile(doc("empty.md"), ""));
    ASSERT_TRUE(writeFile(doc("numbers.csv"), "1,2,3\n4,5,6"));
    ASSERT_TRUE(writeFile(doc("node_modules/pkg/readme.md"), "nope"));
    ASSERT_TRUE(writeFile(doc("build/output.txt"), "nope"));
    ASSERT_TRUE(writeFile(doc("sub/deeper/kept.txt"), "Kept in a subfolder"));
    ASSERT_TRUE(writeFile(doc("old.doc"), QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 binary word", 20)));
    {
        QFile big(doc("big.txt"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(FileIndexer::kMaxBytes + 1)); // sparse: costs no disk
    }
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("elsewhere.txt"), "outside the chosen folder"));
    ASSERT_TRUE(QFile::link(outside.path(), doc("link")));

    m_indexer->setFolders({m_docs.path()});
    runPass();

    EXPECT_EQ(storedNames(),
              (QStringList{"deck.pptx", "invoice.pdf", "kept.txt", "keys.txt", "latin1.txt", "letter.odt", "letter.rtf", "notes.md",
                           "page.html", "report.docx", "sheet.xlsx"}));
    EXPECT_EQ(storedText("notes.md"), QStringLiteral("# Launch\n\nMeeting notes about the launch.\n\nNext step."));
    EXPECT_EQ(storedText("page.html").simplified(), QStringLiteral("Visible & kept"));
    EXPECT_EQ(storedText("keys.txt"), QStringLiteral("deploy with [REDACTED] today"));
    EXPECT_EQ(storedText("latin1.txt"), QStringLiteral("café crème"));
    EXPECT_EQ(storedText("letter.rtf"), QStringLiteral("Merhaba İşşirket\nSecond line end"));
    // One paragraph a line; the tags around a paragraph's end leave a blank on
    // each side of the line feed.
    EXPECT_EQ(storedText("report.docx"), QStringLiteral("Docx paragraph one \n Second & last"));
    EXPECT_EQ(storedText("deck.pptx"), QStringLiteral("Slide title \n First bullet \n Speaker note"));
    EXPECT_EQ(storedText("sheet.xlsx"), QStringLiteral("Revenue \n Costs"));
    EXPECT_EQ(storedText("letter.odt"), QStringLiteral("Heading\n Odt body text"));
    EXPECT_EQ(storedText("invoice.pdf"), QStringLiteral("Invoice total for consulting services rendered in March"));

    const FileIndexer::Status status = m_indexer->status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.checked, 13); // the stored ones, numbers.csv (no letter) and old.doc (no reader)
    EXPECT_EQ(status.read, 11);
    EXPECT_EQ(status.lastRun, m_clock.now());

    // Unchanged documents are not read again; a touch of 0.4 s is no change,
    // one of 2 s is; deleted documents lose their rows.
    const QDateTime modified = QFileInfo(doc("notes.md")).lastModified();
    QFile notes(doc("notes.md"));
    ASSERT_TRUE(notes.open(QIODevice::ReadWrite));
    ASSERT_TRUE(notes.setFileTime(modified.addMSecs(400), QFileDevice::FileModificationTime));
    notes.close();
    QFile sheet(doc("sheet.xlsx"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadWrite));
    ASSERT_TRUE(sheet.setFileTime(modified.addSecs(2), QFileDevice::FileModificationTime));
    sheet.close();
    ASSERT_TRUE(QFile::remove(doc("keys.txt")));
    runPass();
    EXPECT_EQ(m_indexer->status().read, 1);
    EXPECT_FALSE(storedNames().contains(QStringLiteral("keys.txt")));

    // A folder taken off the list takes its rows with it.
    m_indexer->setFolders({});
    runPass();
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(FileIndexerTest, ADocumentWhoseRowCannotBeStoredCountsAsFailedAndIsReadAgain)
{
    ASSERT_TRUE(writeFile(doc("kept.txt"), "stored at once"));
    ASSERT_TRUE(writeFile(doc("changed.txt"), "first version"));
    m_indexer->setFolders({m_docs.path()});
    runPass();
    ASSERT_EQ(storedNames(), (QStringList{"changed.txt", "kept.txt"}));

    // Every row but kept.txt's is refused: the changed document keeps its old
    // row, the new one gets none.
    ASSERT_TRUE(writeFile(doc("kept.txt"), "stored again, changed"));
    ASSERT_TRUE(writeFile(doc("changed.txt"), "second, longer version"));
    ASSERT_TRUE(writeFile(doc("new.txt"), "new document"));
    m_database->write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER refuse_rows BEFORE INSERT ON indexedFile "
                             "WHEN NEW.name <> 'kept.txt' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    runPass();
    FileIndexer::Status status = m_indexer->status();
    EXPECT_EQ(status.checked, 3);
    EXPECT_EQ(status.read, 1);
    EXPECT_EQ(status.failed, 2);
    EXPECT_EQ(storedText("changed.txt"), QStringLiteral("first version"));
    EXPECT_EQ(storedText("new.txt"), QStringLiteral("<none>"));

    m_database->write([](Connection& writer) { writer.executeScript("DROP TRIGGER refuse_rows;"); });
    runPass();
    status = m_indexer->status();
    EXPECT_EQ(status.read, 2) << "both refused documents are read again, the stored one is not";
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(storedText("changed.txt"), QStringLiteral("second, longer version"));
    EXPECT_EQ(storedText("new.txt"), QStringLiteral("new document"));
}

TEST_F(FileIndexerTest, ScannedPdfsAreReadByRecognitionOfTheirPages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
    if (!TextRecognizerTesseract::shared())
        GTEST_SKIP() << "Tesseract language data is missing";
    QProcess convert;
    const QString png = m_docs.filePath(QStringLiteral("scan.png"));
    convert.start(QStringLiteral("convert"),
                  {"-size", "1000x300", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "30", "-fill", "black", "-annotate", "+40+90",
                   "Scanned receipt number 4711", "-annotate", "+40+160", "Paid in full on Tuesday", png});
    ASSERT_TRUE(convert.waitForFinished(30'000));
    ASSERT_EQ(convert.exitCode(), 0);
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(QFile::remove(png));
    ASSERT_TRUE(writeFile(doc("scan.pdf"), scannedPdf(picture)));

    m_indexer->setFolders({m_docs.path()});
    runPass();
    EXPECT_EQ(storedText("scan.pdf"), QStringLiteral("Scanned receipt number 4711\nPaid in full on Tuesday"));
}

TEST_F(FileIndexerTest, PassesAskedForDuringARunCollapseIntoOne)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(writeFile(doc(QStringLiteral("note%1.txt").arg(i)), "some words"));
    // The embedding step ends every pass: the first one waits there until
    // the test has asked for three more.
    std::promise<void> asked;
    std::shared_future<void> released = asked.get_future().share();
    std::atomic<int> passes = 0;
    FileIndexer::Embedding embedding;
    embedding.enabled = [&] {
        if (passes++ == 0)
            released.wait();
        return false;
    };
    embedding.modelTag = [] { return QString(); };
    embedding.embed = [](const auto&) { return std::nullopt; };
    m_indexer->setEmbedding(embedding);
    m_indexer->setFolders({m_docs.path()});
    m_indexer->startPass();
    ASSERT_TRUE(test::waitUntil([&] { return passes.load() == 1; }));
    m_indexer->startPass();
    m_indexer->startPass();
    m_indexer->startPass();
    asked.set_value();
    m_indexer->waitUntilIdle();
    EXPECT_EQ(passes.load(), 2);

    std::lock_guard lock(m_statusMutex);
    // Published: at the start, after the 25th document read, and once at the end.
    ASSERT_EQ(m_statuses.size(), 3u);
    EXPECT_TRUE(m_statuses[0].running);
    EXPECT_EQ(m_statuses[1].read, 25);
    EXPECT_FALSE(m_statuses[2].running);
    EXPECT_EQ(m_statuses[2].checked, 40);
    EXPECT_EQ(m_statuses[2].read, 40); // the second pass read nothing and left the count as it was
}

TEST(FileIndexerRulesTest, DocumentTest)
{
    const struct {
        const char* name;
        qint64 size;
        bool indexable;
    } table[] = {
        {"Notes.MD", 10, true},
        {"notes.md", 0, false},
        {"notes.md", FileIndexer::kMaxBytes, true},
        {"notes.md", FileIndexer::kMaxBytes + 1, false},
        {".notes.md", 10, false},
        {"Şifreler.txt", 10, false},
        {"private key.txt", 10, false},
        {"recovery-codes.pdf", 10, false},
        {"photo.png", 10, false},
        {"slides.PPTX", 10, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FileIndexer::isIndexable(QString::fromUtf8(row.name), row.size), row.indexable);
    }
    EXPECT_EQ(FileIndexer::supportedExtensions().size(), 22);
}

} // namespace
} // namespace tavrik
