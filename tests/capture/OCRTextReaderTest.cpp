#include "capture/OCRTextReader.h"
#include "capture/TextExtractor.h"
#include "common/Clock.h"

#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>

namespace tavrik {
namespace {

// Shares of the identifier pictures' tokens read exactly at the fast level.
constexpr double kWordsExactPercent = 98.5;
constexpr double kIdentifiersExactPercent = 93;

OCRTextReader::Line line(const char* text, double x, double centreY, double width = 0.2, double height = 0.02)
{
    return {QString::fromUtf8(text), QRectF(x, centreY - height / 2, width, height)};
}

QStringList texts(const std::vector<OCRTextReader::Line>& lines)
{
    QStringList result;
    for (const auto& l : lines)
        result << l.text;
    return result;
}

TEST(OCRTextReaderTest, ReadingOrderGroupsRowsThenGoesLeftToRight)
{
    const struct {
        const char* name;
        std::vector<OCRTextReader::Line> lines;
        QStringList expected;
    } table[] = {
        {"centres 0.005 apart are one row, left first", {line("right", 0.6, 0.500), line("left", 0.1, 0.505)}, {"left", "right"}},
        {"centres 0.01 apart: the upper first even when right",
         {line("lower-left", 0.1, 0.51), line("upper-right", 0.6, 0.50)},
         {"upper-right", "lower-left"}},
        // A chain 0.005 apart: the row is anchored at its first line, so the
        // third joins a new row instead of the order depending on the sort.
        {"a chain of near lines", {line("c", 0.1, 0.310), line("b", 0.5, 0.305), line("a", 0.9, 0.300)}, {"b", "a", "c"}},
        {"columns of a table",
         {line("r2c2", 0.5, 0.2), line("r1c2", 0.5, 0.1), line("r2c1", 0.1, 0.2), line("r1c1", 0.1, 0.1)},
         {"r1c1", "r1c2", "r2c1", "r2c2"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::vector<OCRTextReader::Line> lines = row.lines;
        OCRTextReader::sortIntoReadingOrder(lines);
        EXPECT_EQ(texts(lines), row.expected);
    }
}

TEST(OCRTextReaderTest, RegionIsCutToThePictureAndTurnedToTopLeftPixels)
{
    // Lower-left origin: the band y 0.75..1.0 is the picture's top quarter.
    EXPECT_EQ(OCRTextReader::pixelRegion(QRectF(0, 0.75, 0.5, 0.25), 400, 200), QRect(0, 0, 200, 50));
    EXPECT_EQ(OCRTextReader::pixelRegion(QRectF(0.5, -0.5, 1.0, 1.0), 400, 200), QRect(200, 100, 200, 100));
    EXPECT_TRUE(OCRTextReader::pixelRegion(QRectF(1.2, 0, 0.5, 0.5), 400, 200).isEmpty());

    auto engine = std::make_shared<TextRecognizerFake>();
    engine->setLines({{QStringLiteral("B"), QRect(200, 10, 50, 10)}, {QStringLiteral("A"), QRect(10, 11, 50, 10)}});
    OCRTextReader reader(engine);
    std::vector<std::uint8_t> pixels(400 * 200 * 4, 255);
    const RecognitionImage image{pixels.data(), 400, 200, 1600, 4};
    const auto result = reader.recognizeText(image, QRectF(-0.5, 0.5, 2.0, 2.0), false);
    EXPECT_EQ(result.text, QStringLiteral("A\nB"));
    EXPECT_EQ(result.lineCount, 2);
    ASSERT_EQ(engine->calls().size(), 1u);
    EXPECT_EQ(engine->calls()[0].region, QRect(0, 0, 400, 100));
    EXPECT_EQ(engine->calls()[0].level, RecognitionLevel::fast);

    // lines() keeps the engine's order and gives top-left normalised boxes.
    const auto lines = reader.lines(image, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("B"));
    EXPECT_EQ(lines[0].box, QRectF(0.5, 0.05, 0.125, 0.05));
    EXPECT_EQ(engine->calls().back().level, RecognitionLevel::accurate);
}

TEST(OCRTextReaderTest, NoTextAndFailures)
{
    auto engine = std::make_shared<TextRecognizerFake>();
    OCRTextReader reader(engine);
    std::vector<std::uint8_t> pixels(100 * 100 * 4, 255);
    const RecognitionImage image{pixels.data(), 100, 100, 400, 4};
    const auto empty = reader.recognizeText(image, std::nullopt, false);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_TRUE(reader.lines(image, false).empty());
    engine->setFails(true);
    EXPECT_THROW(reader.recognizeText(image, std::nullopt, false), TextRecognitionError);
}

// A reader handed out before its engine has loaded answers as one built over
// the loaded engine, and only its requests wait for the load.
TEST(OCRTextReaderTest, AReaderOverALoadingEngineAnswersAsOneOverTheLoadedEngine)
{
    std::vector<std::uint8_t> pixels(400 * 200 * 4, 255);
    const RecognitionImage image{pixels.data(), 400, 200, 1600, 4};
    using Answer = std::pair<QString, int>; // text or error, line count
    const auto ask = [&](const OCRTextReader& reader, int request) -> Answer {
        try {
            switch (request) {
            case 0: {
                const auto found = reader.recognizeText(image, std::nullopt, false);
                return {found.text, found.lineCount};
            }
            case 1: {
                const auto found = reader.recognizeText(image, QRectF(1.5, 0, 0.5, 0.5), true);
                return {found.text, found.lineCount};
            }
            default: {
                const auto found = reader.lines(image, true);
                return {texts(found).join(u'|'), int(found.size())};
            }
            }
        } catch (const TextRecognitionError& error) {
            return {QString::fromUtf8(error.what()), -1};
        }
    };
    const struct {
        const char* name;
        bool engine;
        bool fails;
    } table[] = {{"lines found", true, false}, {"the engine fails", true, true}, {"no engine loaded", false, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<TextRecognizerFake> engine;
        if (row.engine) {
            engine = std::make_shared<TextRecognizerFake>();
            engine->setLanguages({QStringLiteral("en-US")});
            engine->setLines({{QStringLiteral("B"), QRect(200, 10, 50, 10)}, {QStringLiteral("A"), QRect(10, 11, 50, 10)}});
            engine->setFails(row.fails);
        }
        // A reader made without an engine would take the process's real one.
        const std::optional<OCRTextReader> loaded = engine ? std::optional<OCRTextReader>(std::in_place, engine) : std::nullopt;
        const auto expected = [&](int request) {
            return loaded ? ask(*loaded, request) : Answer(QStringLiteral("text recognition is not available"), -1);
        };

        std::promise<std::shared_ptr<TextRecognizer>> loading;
        const OCRTextReader pending(loading.get_future().share());
        auto waiting = std::async(std::launch::async, [&] { return ask(pending, 2); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        loading.set_value(engine);
        EXPECT_EQ(waiting.get(), expected(2));
        for (int request = 0; request < 3; ++request)
            EXPECT_EQ(ask(pending, request), expected(request)) << "request " << request;
        EXPECT_EQ(pending.supportedLanguages(), loaded ? loaded->supportedLanguages() : QStringList());
    }
}

// ---- The real engine on rendered text ---------------------------------------

class TesseractTest : public ::testing::Test {
protected:
    // Renders lines of text with ImageMagick (DejaVu Sans) into a PNG and loads it.
    QImage render(const QStringList& lines, int width, int height, int pointSize = 18)
    {
        QStringList arguments{QStringLiteral("-size"),       QStringLiteral("%1x%2").arg(width).arg(height),
                              QStringLiteral("xc:white"),    QStringLiteral("-font"),
                              QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
                              QString::number(pointSize),    QStringLiteral("-fill"),
                              QStringLiteral("black")};
        for (int i = 0; i < lines.size(); ++i) {
            const auto [x, y] = position(i, pointSize);
            arguments << QStringLiteral("-annotate") << QStringLiteral("+%1+%2").arg(x).arg(y) << lines[i];
        }
        const QString path = m_dir.filePath(QStringLiteral("text.png"));
        arguments << path;
        QProcess convert;
        convert.start(QStringLiteral("convert"), arguments);
        if (!convert.waitForFinished(30'000) || convert.exitCode() != 0)
            return {};
        return QImage(path);
    }

    static std::pair<int, int> position(int index, int pointSize) { return {20, 40 + index * pointSize * 2}; }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
        m_engine = TextRecognizerTesseract::shared();
        if (!m_engine)
            GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
    }

    QTemporaryDir m_dir;
    std::shared_ptr<TextRecognizerTesseract> m_engine;
};

TEST_F(TesseractTest, ReadsEnglishAndTurkishInReadingOrderWithSaneBoxes)
{
    ASSERT_TRUE(m_engine->supportedLanguages().contains(QStringLiteral("en-US")));
    ASSERT_TRUE(m_engine->supportedLanguages().contains(QStringLiteral("tr-TR")));
    const QStringList lines{QStringLiteral("Quarterly revenue report 2025"), QStringLiteral("Şirket çalışanları için güncel bilgi"),
                            QStringLiteral("Ödeme günü Çarşamba öğleden sonra")};
    const QImage image = render(lines, 900, 200);
    ASSERT_FALSE(image.isNull());
    OCRTextReader reader(m_engine);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(image, storage);

    for (const bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "accurate" : "fast");
        const auto result = reader.recognizeText(view, std::nullopt, accurate);
        EXPECT_EQ(result.lineCount, 3);
        EXPECT_EQ(result.text, lines.join(u'\n'));
    }

    const auto found = reader.lines(view, false);
    ASSERT_EQ(found.size(), 3u);
    double previousTop = -1;
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(found[i].text.toStdString());
        const QRectF& box = found[i].box;
        // Text starts 20 px in; each line 18 pt high, 36 px apart, baselines at 40, 76, 112.
        EXPECT_NEAR(box.x() * 900, 20, 6);
        EXPECT_NEAR((box.y() + box.height()) * 200, 40 + 36 * double(i), 8);
        EXPECT_GT(box.height() * 200, 10);
        EXPECT_LT(box.height() * 200, 30);
        EXPECT_GT(box.y(), previousTop);
        previousTop = box.y();
    }
}

TEST_F(TesseractTest, RegionOfInterestReadsOnlyThatPartAndEmptyPicturesGiveNothing)
{
    const QImage image = render(
        {QStringLiteral("Top line of the page"), QStringLiteral("Second line below it"), QStringLiteral("Third and last line")}, 600, 200);
    ASSERT_FALSE(image.isNull());
    OCRTextReader reader(m_engine);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(image, storage);
    // Lower-left origin: y 0..0.55 is the picture below pixel row 90, which
    // holds only the third line (baselines at 40, 76 and 112).
    const auto bottom = reader.recognizeText(view, QRectF(0, 0, 1, 0.55), false);
    EXPECT_EQ(bottom.text, QStringLiteral("Third and last line"));

    QImage blank(300, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto nothing = reader.recognizeText(OCRTextReader::view(blank, storage), std::nullopt, false);
    EXPECT_EQ(nothing.lineCount, 0);
    EXPECT_TRUE(nothing.text.isEmpty());
}

// Pictures of real windows, read as capture reads a front window: its client
// area at the fast level. A terminal of one short line beside its frame gave
// no text at all when the crop took in the frame.
TEST_F(TesseractTest, WindowPicturesAreReadThroughTheirClientArea)
{
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    ASSERT_FALSE(pictures.empty()) << "the window pictures could not be read";
    OCRTextReader reader(m_engine);
    for (const test::WindowPicture& picture : pictures) {
        SCOPED_TRACE(picture.name.toStdString());
        const QRect whole = picture.image.rect();
        const auto region = TextExtractor::boundsRegion(picture.client, whole, whole.width(), whole.height());
        ASSERT_TRUE(region);
        QImage storage;
        const QString text = reader.recognizeText(OCRTextReader::view(picture.image, storage), region, false).text;
        EXPECT_TRUE(test::wordsOf(text).contains(picture.search.toLower())) << text.toStdString();
        // Screen fonts misread a letter here and there; most words come through.
        EXPECT_GE(test::wordsFound(text, picture.words), int(picture.words.size()) * 8 / 10) << text.toStdString();
    }
}

// The automatic layout finds nothing on the small terminal when the crop takes
// in its frame; the fallback to the sparse layout reads it all the same.
TEST_F(TesseractTest, TheSparseLayoutReadsWhatTheAutomaticOneLeavesEmpty)
{
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    const auto small = std::find_if(pictures.begin(), pictures.end(),
                                    [](const test::WindowPicture& p) { return p.name == QStringLiteral("terminal-small.png"); });
    ASSERT_NE(small, pictures.end());
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(small->image, storage);
    TextRecognizerTesseract engine;
    QString text;
    for (const RecognizedLine& line : engine.recognize(view, small->client.adjusted(-8, -8, 8, 8), RecognitionLevel::fast))
        text += line.text + u'\n';
    EXPECT_TRUE(test::wordsOf(text).contains(QStringLiteral("second"))) << text.toStdString();
}

// Identifiers people search for (hashes, hex numbers, paths, branches, ticket
// keys, e-mail addresses, versions, made-up names) beside dictionary words, in
// terminals of several fonts and sizes, a dark terminal, Qt and GTK windows
// and a browser page, read as capture reads a front window. One reading at
// the pictures' own scale got 96 % of the words and 76 % of the identifiers
// exactly; rereading unsure small lines larger, joining tokens split after a
// full stop and repairing "Ox" and "ğ" lift both.
TEST_F(TesseractTest, IdentifiersAndWordsOfWindowsAreReadExactly)
{
    const std::vector<test::SearchPicture> pictures = test::searchPictures();
    ASSERT_FALSE(pictures.empty()) << "the pictures of identifiers could not be read";
    OCRTextReader reader(m_engine);
    test::ExactReading total;
    for (const test::SearchPicture& picture : pictures) {
        SCOPED_TRACE(picture.name.toStdString());
        QImage storage;
        const QString text = reader.recognizeText(OCRTextReader::view(picture.image, storage), std::nullopt, false).text;
        const test::ExactReading reading = test::readExactly(picture, text);
        // No window loses most of its text, whatever its font.
        EXPECT_GE(reading.wordsRead + reading.identifiersRead, (reading.words + reading.identifiers) * 3 / 4) << text.toStdString();
        total += reading;
    }
    const std::string missed = total.missed.join(u' ').toStdString();
    EXPECT_GE(total.wordsPercent(), kWordsExactPercent) << "missed: " << missed;
    EXPECT_GE(total.identifiersPercent(), kIdentifiersExactPercent) << "missed: " << missed;
}

// English reads every picture first; the engine of both languages reads
// only what English was unsure of. English prose costs English alone, and a
// Turkish window reads as with both languages on every line. Counted by the
// engine's readings, not timed.
TEST_F(TesseractTest, EnglishPagesCostOneLanguageAndTurkishWindowsKeepTheirLetters)
{
    const QStringList englishLines{QStringLiteral("The quarterly report for the northern office is ready"),
                                   QStringLiteral("Payment is due on Wednesday afternoon at three"),
                                   QStringLiteral("Please do not leave without saving your changes")};
    const QStringList turkishLines{QStringLiteral("Şirket çalışanları için güncel bilgi notu hazırlandı"),
                                   QStringLiteral("Toplantı İstanbul ofisinde ağustos ayında yapılacak"),
                                   QStringLiteral("Müşteri şikayetleri haftalık rapora eklendi"),
                                   QStringLiteral("Lütfen değişiklikleri kaydetmeden çıkmayın")};
    const std::string english = englishLines.join(u'\n').toStdString();
    const std::string turkish = turkishLines.join(u'\n').toStdString();
    const QImage englishPage = render(englishLines, 700, 140);
    ASSERT_FALSE(englishPage.isNull());
    const QImage englishCopy = englishPage.copy(); // render() reuses its file
    // Dialog text at 13 px, where English's reading is unsure.
    const QImage turkishWindow = render(turkishLines, 560, 160, 13);
    ASSERT_FALSE(turkishWindow.isNull());
    TextRecognizerTesseract engine;
    ASSERT_TRUE(engine.supportedLanguages().contains(QStringLiteral("tr-TR")));
    const auto read = [&](const QImage& image) {
        QImage storage;
        QStringList lines;
        for (const RecognizedLine& line : engine.recognize(OCRTextReader::view(image, storage), image.rect(), RecognitionLevel::fast))
            lines << line.text;
        return lines.join(u'\n').toStdString();
    };

    EXPECT_EQ(read(englishCopy), english);
    EXPECT_EQ(engine.readings().withTurkish, 0u) << "English prose needs no second language";

    EXPECT_EQ(read(turkishWindow), turkish);
    const TextRecognizerTesseract::Readings afterTurkish = engine.readings();
    EXPECT_GT(afterTurkish.withTurkish, 0u);
    // The same window again starts with both languages: no English reading first.
    EXPECT_EQ(read(turkishWindow), turkish);
    EXPECT_EQ(engine.readings().english, afterTurkish.english);

    // Back to English: the first reading after Turkish uses both, the next English alone.
    EXPECT_EQ(read(englishCopy), english);
    const TextRecognizerTesseract::Readings backToEnglish = engine.readings();
    EXPECT_EQ(read(englishCopy), english);
    EXPECT_EQ(engine.readings().withTurkish, backToEnglish.withTurkish);
    EXPECT_GT(engine.readings().english, backToEnglish.english);
}

TEST(TextRecognizerTesseractTest, HexNumbersMailAddressesAndFullStopsMisreadArePutRight)
{
    const struct {
        const char* read;
        const char* repaired;
    } table[] = {
        {"Ox7f3a9c", "0x7f3a9c"},
        {"at ©x94597df8 and @x9c35e0 then", "at 0x94597df8 and 0x9c35e0 then"},
        {"OxeO7db5", "0xe07db5"}, // an O among the digits is a zero
        {"(Ox1f2e),", "(0x1f2e),"},
        {"0x7f3a9c", "0x7f3a9c"},
        {"Oxford Oxbead", "Oxford Oxbead"}, // no digit: a word
        {"boxOx12ab src/Ox12ab", "boxOx12ab src/Ox12ab"}, // inside another token
        {"Ox12", "Ox12"}, // too short to tell
        {"to anna.kay7ğexample.org now", "to anna.kay7@example.org now"},
        {"Doğru bağlantı dağ.evi öğle", "Doğru bağlantı dağ.evi öğle"}, // Turkish words keep their ğ
        // A full stop of a small bitmap font read as a comma inside a token
        {"docs/ReadMe,md v2,10,4 anna,kay@mail,example,org", "docs/ReadMe.md v2.10.4 anna.kay@mail.example.org"},
        {"red, green and blue", "red, green and blue"}, // prose: a space after it
        {"1,000 and 12,500,000", "1,000 and 12,500,000"}, // digit groups
        {"call(a,b) --ids=3,4", "call(a,b) --ids=3,4"}, // code
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.read);
        EXPECT_EQ(TextRecognizerTesseract::repairedIdentifiers(QString::fromUtf8(row.read)), QString::fromUtf8(row.repaired));
    }
}

// Each layout reads a plain line; none finds text on a blank picture.
TEST_F(TesseractTest, EveryLayoutReadsALineAndNothingOnABlankPicture)
{
    const QImage image = render({QStringLiteral("Harbour pilots board at the outer buoy")}, 600, 80);
    ASSERT_FALSE(image.isNull());
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(image, storage);
    for (const auto layout : {TextRecognizerTesseract::Layout::automatic, TextRecognizerTesseract::Layout::sparse,
                              TextRecognizerTesseract::Layout::automaticThenSparse}) {
        SCOPED_TRACE(int(layout));
        TextRecognizerTesseract engine({}, layout);
        const auto lines = engine.recognize(view, image.rect(), RecognitionLevel::fast);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, QStringLiteral("Harbour pilots board at the outer buoy"));
    }
    QImage blank(300, 120, QImage::Format_RGB32);
    blank.fill(QColor(250, 250, 250));
    TextRecognizerTesseract engine;
    EXPECT_TRUE(engine.recognize(OCRTextReader::view(blank, storage), blank.rect(), RecognitionLevel::fast).empty());
}

// The language data goes only after a whole idle spell, measured from the last
// recognition, and the next recognition loads it again and reads the same.
TEST_F(TesseractTest, LanguageDataGoesAfterAnIdleSpellAndComesBackForTheNextRead)
{
    const QImage image = render({QStringLiteral("Harbour pilots board at the outer buoy")}, 600, 80);
    ASSERT_FALSE(image.isNull());
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(image, storage);
    ManualClock clock;
    TextRecognizerTesseract engine;
    engine.unloadWhenIdle(clock, std::chrono::seconds(60));
    const auto before = engine.recognize(view, image.rect(), RecognitionLevel::fast);
    ASSERT_EQ(before.size(), 1u);

    clock.advance(std::chrono::seconds(40));
    ASSERT_EQ(engine.recognize(view, image.rect(), RecognitionLevel::fast).size(), 1u);
    clock.advance(std::chrono::seconds(40));
    EXPECT_TRUE(engine.isLoaded()) << "60 s since the first read, but only 40 since the last";
    // Another engine shares the process-wide word lists: the unload keeps
    // the ones it uses.
    TextRecognizerTesseract other;
    ASSERT_EQ(other.recognize(view, image.rect(), RecognitionLevel::fast).size(), 1u);
    clock.advance(std::chrono::seconds(20));
    EXPECT_FALSE(engine.isLoaded());
    const auto others = other.recognize(view, image.rect(), RecognitionLevel::accurate);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].text, before[0].text);

    const auto after = engine.recognize(view, image.rect(), RecognitionLevel::fast);
    EXPECT_TRUE(engine.isLoaded());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].text, before[0].text);
    EXPECT_EQ(after[0].box, before[0].box);
    clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(engine.isLoaded()) << "the spell after a reload counts too";

    // A Turkish line loads the engine of both languages; the idle spell
    // unloads it with the English one.
    const QImage turkish = render({QStringLiteral("Şirket çalışanları için güncel bilgi")}, 600, 80, 13);
    ASSERT_FALSE(turkish.isNull());
    const std::uint64_t withTurkish = engine.readings().withTurkish;
    const auto turkishLines = engine.recognize(OCRTextReader::view(turkish, storage), turkish.rect(), RecognitionLevel::fast);
    ASSERT_GT(engine.readings().withTurkish, withTurkish);
    clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(engine.isLoaded());
    const auto again = engine.recognize(OCRTextReader::view(turkish, storage), turkish.rect(), RecognitionLevel::fast);
    ASSERT_EQ(again.size(), turkishLines.size());
    EXPECT_EQ(again[0].text, turkishLines[0].text);
}

} // namespace
} // namespace tavrik
