// Text extraction costs: recognition of a 900x600 front-window crop and of a
// full 1920x1080 frame at both levels (and of a 900x600 crop of identifiers,
// where unsure lines are read twice), what recognition finds on pictures of
// real windows and at what cost (each page layout, cropped to the client area
// or with the frame around it), how many words and identifiers it reads
// exactly on windows of several fonts and sizes, with one reading and with
// unsure small lines read again, an AT-SPI read of a window of 1,000 elements
// (a full walk, and the front-window read with its budget), and redaction of
// 10 KB of text; and a window scrolling by a line a reading, read
// incrementally; a terminal resized twenty times in a minute, and one left
// still for ten, read as the front window; and the markup stripper and the redactor on outside text
// that made them backtrack.
//
// Recognition figures are the CPU time of the whole process per picture; the
// program restarts itself with OMP_THREAD_LIMIT=1 when it is missing, as the
// application must, so CPU time and wall time agree (one recognition thread).
//
// Targets: front-window recognition at most 600 ms of CPU; front-window
// AT-SPI read at most 150 ms; redaction at most 1 ms per 10 KB; the resized
// terminal at most 10 % of a core.
#include "capture/AXTextReader.h"
#include "capture/DocumentReaders.h"
#include "capture/IncrementalReader.h"
#include "capture/OCRTextReader.h"
#include "capture/Redactor.h"
#include "capture/TextExtractor.h"
#include "capture/WindowContext.h"
#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/AtspiSession.h"
#include "support/WindowPictures.h"
#include "support/OneRecognitionThread.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <unistd.h>

using namespace tavrik;

namespace {

// ImageMagick's drawing of `arguments` into `path`, read back; null when
// convert fails.
QImage drawn(QStringList arguments, const QString& path)
{
    arguments << path;
    QProcess convert;
    convert.start(QStringLiteral("convert"), arguments);
    if (!convert.waitForFinished(60'000) || convert.exitCode() != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

const char* const kWords[] = {"report",   "release", "meeting",  "invoice",   "deploy",  "server", "customer", "budget", "2025",   "review",
                              "draft",    "Ankara",  "İstanbul", "quarterly", "numbers", "update", "function", "return", "config", "1.4.2",
                              "schedule", "Friday",  "notes",    "design",    "(open)",  "total:", "EUR",      "42"};

QString line(std::mt19937& random, int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << QString::fromUtf8(kWords[random() % std::size(kWords)]);
    return out.join(u' ');
}

// Windows of text as screens show them: DejaVu Sans at 13 px, 28 px a line.
QImage render(int width, int height, int columns, int linesPerColumn, int wordsPerLine)
{
    static QTemporaryDir dir;
    std::mt19937 random(11);
    QStringList arguments{QStringLiteral("-size"),       QStringLiteral("%1x%2").arg(width).arg(height),
                          QStringLiteral("xc:white"),    QStringLiteral("-font"),
                          QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
                          QStringLiteral("13"),          QStringLiteral("-fill"),
                          QStringLiteral("black")};
    const int columnWidth = width / columns;
    for (int c = 0; c < columns; ++c) {
        for (int l = 0; l < linesPerColumn; ++l)
            arguments << QStringLiteral("-annotate") << QStringLiteral("+%1+%2").arg(c * columnWidth + 16).arg(24 + l * 28)
                      << line(random, wordsPerLine);
    }
    const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
    return drawn(arguments, path);
}

// Identifiers as terminals show them, in DejaVu Sans Mono at 13 px: hashes,
// hex numbers, paths, ticket keys, versions.
QImage renderIdentifiers(int width, int height, int lines)
{
    static QTemporaryDir dir;
    std::mt19937 random(13);
    const auto hex = [&](int digits) {
        QString out;
        for (int i = 0; i < digits; ++i)
            out += QLatin1Char("0123456789abcdef"[random() % 16]);
        return out;
    };
    QStringList arguments{QStringLiteral("-size"),
                          QStringLiteral("%1x%2").arg(width).arg(height),
                          QStringLiteral("xc:white"),
                          QStringLiteral("-font"),
                          QStringLiteral("DejaVu-Sans-Mono"),
                          QStringLiteral("-pointsize"),
                          QStringLiteral("13"),
                          QStringLiteral("-fill"),
                          QStringLiteral("black")};
    for (int l = 0; l < lines; ++l) {
        const QString text = QStringLiteral("%1 0x%2 src/%3/%4.cpp OPS-%5 v%6.%7.%8 %9")
                                 .arg(hex(12), hex(8), QString::fromUtf8(kWords[random() % std::size(kWords)]), hex(6))
                                 .arg(random() % 9000 + 100)
                                 .arg(random() % 10)
                                 .arg(random() % 40)
                                 .arg(random() % 100)
                                 .arg(hex(8));
        arguments << QStringLiteral("-annotate") << QStringLiteral("+16+%1").arg(24 + l * 28) << text;
    }
    const QString path = dir.filePath(QStringLiteral("identifiers.png"));
    return drawn(arguments, path);
}

void BM_Recognition(benchmark::State& state)
{
    const bool full = state.range(0) != 0;
    const bool accurate = state.range(1) != 0;
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    static const QImage crop = render(900, 600, 1, 19, 11);
    static const QImage screen = render(1920, 1080, 2, 37, 11);
    const QImage& image = full ? screen : crop;
    if (image.isNull() || !TextRecognizerTesseract::shared()) {
        state.SkipWithError("no picture or no recognition engine");
        return;
    }
    OCRTextReader reader;
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(image, storage);
    int lines = 0;
    for (auto _ : state)
        lines = reader.recognizeText(view, std::nullopt, accurate).lineCount;
    state.counters["lines"] = lines;
    if (!full)
        state.counters["target_cpu_time_ms"] = 600;
    state.SetLabel(std::string(full ? "1920x1080 frame" : "900x600 crop") + (accurate ? ", accurate" : ", fast"));
}
BENCHMARK(BM_Recognition)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A 900x600 crop of identifiers at the fast level, read once or with its
// unsure small lines read again: the cost of a window full of hashes.
void BM_IdentifierCropRecognition(benchmark::State& state)
{
    const auto rereading = TextRecognizerTesseract::Rereading(state.range(0));
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    static const QImage crop = renderIdentifiers(900, 600, 19);
    std::shared_ptr<TextRecognizerTesseract> engine;
    try {
        engine = std::make_shared<TextRecognizerTesseract>(QString(), TextRecognizerTesseract::Layout::automaticThenSparse, rereading);
    } catch (const TextRecognitionError& error) {
        state.SkipWithError(error.what());
        return;
    }
    if (crop.isNull()) {
        state.SkipWithError("no picture");
        return;
    }
    const OCRTextReader reader(engine);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(crop, storage);
    int lines = 0;
    for (auto _ : state)
        lines = reader.recognizeText(view, std::nullopt, false).lineCount;
    state.counters["lines"] = lines;
    state.SetLabel(rereading == TextRecognizerTesseract::Rereading::none ? "900x600 identifiers, one reading"
                                                                         : "900x600 identifiers, unsure lines again");
}
BENCHMARK(BM_IdentifierCropRecognition)
    ->Arg(int(TextRecognizerTesseract::Rereading::none))
    ->Arg(int(TextRecognizerTesseract::Rereading::unsureSmallLines))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The pictures of identifiers beside words (texts.json), each read as capture
// reads a front window: the share of its dictionary words and of its
// identifiers read exactly, and the CPU per picture; `picture` -1 is the
// whole set. Registered in main, one per picture and way of reading.
void searchPictures(benchmark::State& state, int picture, TextRecognizerTesseract::Rereading rereading)
{
    static const std::vector<test::SearchPicture> pictures = test::searchPictures();
    if (pictures.empty()) {
        state.SkipWithError("the pictures of identifiers could not be read");
        return;
    }
    std::shared_ptr<TextRecognizerTesseract> engine;
    try {
        engine = std::make_shared<TextRecognizerTesseract>(QString(), TextRecognizerTesseract::Layout::automaticThenSparse, rereading);
    } catch (const TextRecognitionError& error) {
        state.SkipWithError(error.what());
        return;
    }
    const OCRTextReader reader(engine);
    std::vector<const test::SearchPicture*> chosen;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (picture < 0 || std::size_t(picture) == i)
            chosen.push_back(&pictures[i]);
    }
    test::ExactReading total;
    for (auto _ : state) {
        total = {};
        for (const test::SearchPicture* one : chosen) {
            QImage storage;
            const QString text = reader.recognizeText(OCRTextReader::view(one->image, storage), std::nullopt, false).text;
            total += test::readExactly(*one, text);
        }
    }
    state.counters["words_pct"] = total.wordsPercent();
    state.counters["identifiers_pct"] = total.identifiersPercent();
    state.counters["words"] = total.words;
    state.counters["identifiers"] = total.identifiers;
    state.counters["ms_per_picture"] =
        benchmark::Counter(double(chosen.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::string label = picture < 0 ? std::string("all pictures") : pictures[std::size_t(picture)].kind.toStdString();
    label += rereading == TextRecognizerTesseract::Rereading::none ? ", one reading" : ", unsure lines again";
    if (!total.missed.isEmpty())
        label += "; missed: " + total.missed.join(u' ').toStdString();
    state.SetLabel(label);
}

void registerSearchPictures()
{
    const int count = int(test::searchPictures().size());
    for (const auto rereading : {TextRecognizerTesseract::Rereading::none, TextRecognizerTesseract::Rereading::unsureSmallLines}) {
        for (int picture = -1; picture < count; ++picture) {
            benchmark::RegisterBenchmark("BM_SearchPictures", searchPictures, picture, rereading)
                ->Args({picture, int(rereading)})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        }
    }
}

// Turkish windows as a terminal (DejaVu Sans Mono) and a dialog (DejaVu
// Sans) show them at 13 px, and an English one beside each: the share of
// their words read exactly, the CPU per picture, and how many readings went
// to the engine of both languages. English text must cost English alone;
// Turkish text must read as with both languages on every line.
const QStringList& turkishLines()
{
    static const QStringList lines{
        QStringLiteral("Şirket çalışanları için güncel bilgi notu hazırlandı"),
        QStringLiteral("Ödeme günü Çarşamba öğleden sonra saat üçte"),
        QStringLiteral("Toplantı İstanbul ofisinde ağustos ayında yapılacak"),
        QStringLiteral("Müşteri şikayetleri haftalık rapora eklendi"),
        QStringLiteral("Yazılım güncellemesi gece yarısı başlayacak"),
        QStringLiteral("Lütfen değişiklikleri kaydetmeden çıkmayın"),
        QStringLiteral("Dosya bulunamadı, yolu kontrol edip yeniden deneyin"),
        QStringLiteral("Sunucu bağlantısı kesildi, ağ ayarlarını gözden geçirin"),
        QStringLiteral("Geçen ayın faturaları muhasebe bölümüne gönderildi"),
        QStringLiteral("Yarınki sunum için slaytları paylaşır mısınız"),
    };
    return lines;
}

const QStringList& englishLines()
{
    static const QStringList lines{
        QStringLiteral("The quarterly report for the northern office is ready"),
        QStringLiteral("Payment is due on Wednesday afternoon at three"),
        QStringLiteral("The meeting moves to the harbour office in August"),
        QStringLiteral("Customer complaints were added to the weekly report"),
        QStringLiteral("The software update starts at midnight tonight"),
        QStringLiteral("Please do not leave without saving your changes"),
        QStringLiteral("The file was not found, check its path and try again"),
        QStringLiteral("The server connection was lost, review the network"),
        QStringLiteral("Last month's invoices were sent to the accounts team"),
        QStringLiteral("Could you share the slides for tomorrow's talk"),
    };
    return lines;
}

// The process's resident memory: both engines loaded count here.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QImage renderLines(const QStringList& lines, const char* font, const QString& name)
{
    static QTemporaryDir dir;
    QStringList arguments{QStringLiteral("-size"),    QStringLiteral("620x%1").arg(24 + 20 * lines.size()),
                          QStringLiteral("xc:white"), QStringLiteral("-font"),
                          QString::fromLatin1(font),  QStringLiteral("-pointsize"),
                          QStringLiteral("13"),       QStringLiteral("-fill"),
                          QStringLiteral("black")};
    for (int l = 0; l < lines.size(); ++l)
        arguments << QStringLiteral("-annotate") << QStringLiteral("+8+%1").arg(20 + l * 20) << lines[l];
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    return drawn(arguments, path);
}

void BM_LanguageWindows(benchmark::State& state)
{
    const bool turkish = state.range(0) != 0;
    const bool mono = state.range(1) != 0;
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const QStringList& lines = turkish ? turkishLines() : englishLines();
    const QImage picture =
        renderLines(lines, mono ? "DejaVu-Sans-Mono" : "DejaVu-Sans", QStringLiteral("%1-%2").arg(int(turkish)).arg(int(mono)));
    std::shared_ptr<TextRecognizerTesseract> engine;
    try {
        engine = std::make_shared<TextRecognizerTesseract>();
    } catch (const TextRecognitionError& error) {
        state.SkipWithError(error.what());
        return;
    }
    if (picture.isNull()) {
        state.SkipWithError("no picture");
        return;
    }
    const OCRTextReader reader(engine);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(picture, storage);
    QString text;
    for (auto _ : state)
        text = reader.recognizeText(view, std::nullopt, false).text;
    QSet<QString> read;
    for (QString token : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        read.insert(token.remove(QRegularExpression(QStringLiteral("[,.]+$"))));
    int words = 0;
    int found = 0;
    QStringList missed;
    for (const QString& line : lines) {
        for (QString word : line.split(u' ', Qt::SkipEmptyParts)) {
            word.remove(QRegularExpression(QStringLiteral("[,.]+$")));
            ++words;
            if (read.contains(word))
                ++found;
            else
                missed << word;
        }
    }
    const TextRecognizerTesseract::Readings readings = engine->readings();
    state.counters["words_pct"] = 100.0 * found / std::max(words, 1);
    state.counters["english_readings"] = double(readings.english) / double(state.iterations());
    state.counters["turkish_readings"] = double(readings.withTurkish) / double(state.iterations());
    state.counters["resident_mb"] = residentMegabytes();
    std::string label = std::string(turkish ? "Turkish" : "English") + (mono ? ", terminal font" : ", dialog font");
    if (!missed.isEmpty())
        label += "; missed: " + missed.join(u' ').toStdString();
    state.SetLabel(label);
}
BENCHMARK(BM_LanguageWindows)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The first screens of three manual pages as a 100x27 terminal shows them
// (DejaVu Sans Mono at 15 px, about 11 pt, 18 px a line): the share of their
// words read exactly and the CPU per screen.
QStringList manualScreen(const QString& page)
{
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), {QStringLiteral("-P"), QStringLiteral("cat"), page});
    if (!man.waitForFinished(30'000) || man.exitCode() != 0)
        return {};
    QString text = QString::fromUtf8(man.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral(".\\x08"))); // overstruck bold and underline
    return text.split(u'\n').mid(0, 27);
}

void BM_TerminalScreens(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) {
        state.SkipWithError("ImageMagick's convert or man is not installed");
        return;
    }
    static QTemporaryDir dir;
    std::vector<std::pair<QStringList, QImage>> screens;
    for (const char* page : {"ls", "tar", "grep"}) {
        const QStringList lines = manualScreen(QString::fromLatin1(page));
        if (lines.size() < 20) {
            state.SkipWithError("the manual pages are not installed");
            return;
        }
        QStringList arguments{QStringLiteral("-size"),
                              QStringLiteral("920x500"),
                              QStringLiteral("xc:white"),
                              QStringLiteral("-font"),
                              QStringLiteral("DejaVu-Sans-Mono"),
                              QStringLiteral("-pointsize"),
                              QStringLiteral("15"),
                              QStringLiteral("-fill"),
                              QStringLiteral("black")};
        for (int l = 0; l < lines.size(); ++l) {
            if (!lines[l].trimmed().isEmpty())
                arguments << QStringLiteral("-annotate") << QStringLiteral("+8+%1").arg(16 + l * 18) << lines[l];
        }
        const QString path = dir.filePath(QString::fromLatin1(page) + QStringLiteral(".png"));
        QImage screen = drawn(arguments, path);
        if (screen.isNull()) {
            state.SkipWithError("convert failed");
            return;
        }
        screens.emplace_back(lines, std::move(screen));
    }
    std::shared_ptr<TextRecognizerTesseract> engine;
    try {
        engine = std::make_shared<TextRecognizerTesseract>();
    } catch (const TextRecognitionError& error) {
        state.SkipWithError(error.what());
        return;
    }
    const OCRTextReader reader(engine);
    int words = 0;
    int found = 0;
    for (auto _ : state) {
        words = found = 0;
        for (const auto& [lines, image] : screens) {
            QImage storage;
            QSet<QString> read;
            for (const QString& token : reader.recognizeText(OCRTextReader::view(image, storage), std::nullopt, false)
                                            .text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                read.insert(token);
            for (const QString& line : lines) {
                for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
                    ++words;
                    found += read.contains(token) ? 1 : 0;
                }
            }
        }
    }
    const TextRecognizerTesseract::Readings readings = engine->readings();
    state.counters["words_pct"] = 100.0 * found / std::max(words, 1);
    state.counters["turkish_readings"] = double(readings.withTurkish) / double(state.iterations());
    state.counters["ms_per_screen"] =
        benchmark::Counter(double(screens.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("ls, tar and grep manual pages, 100x27");
}
BENCHMARK(BM_TerminalScreens)->Iterations(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A 900x600 window of text scrolling by one line a reading (a terminal
// printing a line) or by six (a build log): only the new lines are
// recognised. Time and CPU per reading; the first, whole reading is not
// counted.
void BM_ScrollingWindowRecognition(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    constexpr int kLines = 19 + 6 * 31; // no reading wraps around
    static const QImage page = render(900, 600 + 28 * (kLines - 19), 1, kLines, 11);
    if (page.isNull() || !TextRecognizerTesseract::shared()) {
        state.SkipWithError("no picture or no recognition engine");
        return;
    }
    SystemClock clock;
    IncrementalReader reader(std::make_shared<OCRTextReader>(), clock);
    const auto read = [&](int firstLine) {
        const QImage window = page.copy(0, 28 * firstLine, 900, 600);
        QImage storage;
        return reader.readRegion({1, window.rect()}, OCRTextReader::view(window, storage));
    };
    const int step = int(state.range(0));
    read(0);
    int first = 0;
    std::int64_t pixels = 0;
    int whole = 0;
    for (auto _ : state) {
        first = first + step < kLines - 19 ? first + step : step;
        const IncrementalReader::Reading reading = read(first);
        pixels += reading.recognisedPixels;
        whole += reading.whole ? 1 : 0;
    }
    state.counters["pixels_per_reading"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
    state.counters["whole_readings"] = whole;
}
BENCHMARK(BM_ScrollingWindowRecognition)
    ->Arg(1)
    ->Arg(6)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The terminal window picture's client area; null without the pictures.
QImage terminalPage()
{
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    const auto terminal = std::find_if(pictures.begin(), pictures.end(),
                                       [](const test::WindowPicture& p) { return p.name == QStringLiteral("terminal-page.png"); });
    return terminal == pictures.end() ? QImage() : terminal->image.copy(terminal->client);
}

// A 1920x1080 dark desktop with the top left `size` of `page` at `at`.
PixelBufferPtr screenWith(const QImage& page, QPoint at, QSize size)
{
    auto buffer = std::make_shared<PixelBuffer>(1920, 1080, PixelFormat::bgra);
    for (int y = 0; y < 1080; ++y)
        std::memset(buffer->row(y), 40, std::size_t(4 * 1920));
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(buffer->row(at.y() + y) + 4 * at.x(), page.constScanLine(y), std::size_t(4 * size.width()));
    return buffer;
}

// A terminal resized every three seconds for a minute, twenty sizes, read
// as the front window at a frame a second: the share of a core recognition
// takes over that minute (process CPU over the minute of capture), and how
// many readings the budget put off. Target: at most 10 % of a core.
void BM_ResizedWindowRecognition(benchmark::State& state)
{
    const QImage page = terminalPage();
    if (page.isNull() || !TextRecognizerTesseract::shared()) {
        state.SkipWithError("no picture or no recognition engine");
        return;
    }
    const QPoint at(100, 100);
    double share = 0;
    int deferred = 0;
    for (auto _ : state) {
        ManualClock clock;
        auto windows = std::make_shared<WindowListFake>();
        auto provider = std::make_shared<ContextProvider>(windows, nullptr, nullptr, 1);
        TextExtractor extractor(provider, std::make_shared<OCRTextReader>(), clock);
        timespec start{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        PixelBufferPtr screen;
        QSize size;
        for (int second = 0; second < 60; ++second) {
            if (second % 3 == 0) {
                const int step = second / 3;
                size = QSize(page.width() - 6 * step, page.height() - 3 * step);
                screen = screenWith(page, at, size);
                windows->setWindows(
                    {DesktopWindow{1, 42, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("t"), QRect(at, size), 0}});
            }
            CapturedFrame frame;
            frame.pixelBuffer = screen;
            frame.capturedAt = clock.now();
            const ExtractedText text = extractor.extract(frame, 42, QStringLiteral("xterm"), false, 1);
            deferred += text.ocrDeferred ? 1 : 0;
            clock.advance(std::chrono::seconds(1));
        }
        timespec end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        share = (double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9) / 60.0;
    }
    state.counters["core_share"] = share;
    state.counters["deferred"] = deferred;
}
BENCHMARK(BM_ResizedWindowRecognition)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same terminal left still for ten minutes after its first reading, at
// a frame a second: the CPU seconds its readings spend. With nothing new
// they recognise nothing and cost only their plans, about a millisecond a
// frame; a whole reading of the page costs over a second.
void BM_StillWindowRecognition(benchmark::State& state)
{
    const QImage page = terminalPage();
    if (page.isNull() || !TextRecognizerTesseract::shared()) {
        state.SkipWithError("no picture or no recognition engine");
        return;
    }
    const PixelBufferPtr screen = screenWith(page, QPoint(100, 100), page.size());
    double spent = 0;
    for (auto _ : state) {
        ManualClock clock;
        auto windows = std::make_shared<WindowListFake>();
        windows->setWindows({DesktopWindow{1, 42, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("t"),
                                           QRect(QPoint(100, 100), page.size()), 0}});
        auto provider = std::make_shared<ContextProvider>(windows, nullptr, nullptr, 1);
        TextExtractor extractor(provider, std::make_shared<OCRTextReader>(), clock);
        CapturedFrame frame;
        frame.pixelBuffer = screen;
        frame.capturedAt = clock.now();
        extractor.extract(frame, 42, QStringLiteral("xterm"), false, 1);
        const double before = RecognitionBudget::threadCPUSeconds();
        for (int second = 0; second < 600; ++second) {
            clock.advance(std::chrono::seconds(1));
            frame.capturedAt = clock.now();
            extractor.extract(frame, 42, QStringLiteral("xterm"), false, 1);
        }
        spent = RecognitionBudget::threadCPUSeconds() - before;
    }
    state.counters["cpu_seconds"] = spent;
}
BENCHMARK(BM_StillWindowRecognition)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window pictures at the fast level: the share of their words found,
// how many of their search words were found and how many pictures gave no
// text; time is per picture. The label names the pictures whose search word
// was missed.
void BM_WindowPictures(benchmark::State& state)
{
    const auto layout = TextRecognizerTesseract::Layout(state.range(0));
    const bool withFrame = state.range(1) != 0;
    static const std::vector<test::WindowPicture> pictures = test::windowPictures();
    if (pictures.empty()) {
        state.SkipWithError("the window pictures could not be read");
        return;
    }
    std::shared_ptr<TextRecognizerTesseract> engine;
    try {
        engine = std::make_shared<TextRecognizerTesseract>(QString(), layout);
    } catch (const TextRecognitionError& error) {
        state.SkipWithError(error.what());
        return;
    }
    const OCRTextReader reader(engine);
    int words = 0;
    int found = 0;
    int searched = 0;
    int empty = 0;
    QStringList missed;
    for (auto _ : state) {
        words = found = searched = empty = 0;
        missed.clear();
        for (const test::WindowPicture& picture : pictures) {
            // With the frame: the client area grown by 8 pixels, as capture cropped before.
            const QRect area = withFrame ? picture.client.adjusted(-8, -8, 8, 8) : picture.client;
            const QRect whole = picture.image.rect();
            QImage storage;
            const QString text = reader
                                     .recognizeText(OCRTextReader::view(picture.image, storage),
                                                    TextExtractor::boundsRegion(area, whole, whole.width(), whole.height()), false)
                                     .text;
            words += int(picture.words.size());
            found += test::wordsFound(text, picture.words);
            const bool hit = test::wordsOf(text).contains(picture.search.toLower());
            searched += hit ? 1 : 0;
            empty += text.trimmed().isEmpty() ? 1 : 0;
            if (!hit)
                missed << picture.name;
        }
    }
    state.counters["words_found_pct"] = 100.0 * found / std::max(words, 1);
    state.counters["search_found"] = searched;
    state.counters["pictures"] = double(pictures.size());
    state.counters["empty"] = empty;
    state.counters["ms_per_picture"] =
        benchmark::Counter(double(pictures.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const char* names[] = {"automatic", "sparse", "automatic then sparse"};
    std::string label = std::string(names[state.range(0)]) + (withFrame ? ", with frame" : ", client area");
    if (!missed.isEmpty())
        label += "; missed: " + missed.join(QStringLiteral(", ")).toStdString();
    state.SetLabel(label);
}
BENCHMARK(BM_WindowPictures)
    ->Args({int(TextRecognizerTesseract::Layout::automatic), 1})
    ->Args({int(TextRecognizerTesseract::Layout::automatic), 0})
    ->Args({int(TextRecognizerTesseract::Layout::sparse), 0})
    ->Args({int(TextRecognizerTesseract::Layout::automaticThenSparse), 1})
    ->Args({int(TextRecognizerTesseract::Layout::automaticThenSparse), 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One private desktop and accessibility bus for the AT-SPI figures.
struct Desktop {
    std::unique_ptr<test::XvfbSession> x;
    std::unique_ptr<test::AccessibleFixture> fixture;
    std::shared_ptr<AccessibilityAtspi> accessibility = std::make_shared<AccessibilityAtspi>();
    QString skip;
};

Desktop& desktop()
{
    static Desktop d = [] {
        Desktop made;
        made.x = test::XvfbSession::start();
        if (!made.x->isRunning()) {
            made.skip = made.x->skipReason();
            return made;
        }
        if (!test::AtspiSession::shared()->isRunning()) {
            made.skip = test::AtspiSession::shared()->skipReason();
            return made;
        }
        test::AccessibleFixture::Options options;
        options.grid = 990; // with the window, box, entry and labels: about 1,000 elements
        options.labels = {QStringLiteral("A window of many labels")};
        options.geometry = QRect(0, 0, 1900, 1000);
        made.fixture = test::AccessibleFixture::open(*test::AtspiSession::shared(), options, &made.skip);
        if (made.fixture && !test::waitUntil([&] { return made.accessibility->application(made.fixture->pid()) != nullptr; }))
            made.skip = QStringLiteral("the fixture never registered");
        return made;
    }();
    return d;
}

void BM_AccessibilityRead(benchmark::State& state)
{
    const bool budgeted = state.range(0) != 0;
    Desktop& d = desktop();
    if (!d.fixture || !d.skip.isEmpty()) {
        state.SkipWithError(d.skip.toStdString().c_str());
        return;
    }
    AXTextReader::Budget budget = TextExtractor::kFrontBudget;
    if (!budgeted) {
        budget.timeLimit = 60;
        budget.maxElements = 100000;
    }
    const AXTextReader reader(budget);
    std::int64_t elements = 0;
    for (auto _ : state) {
        // As the extractor does it: find the application, its front window, read.
        const AXElement app(d.accessibility->application(d.fixture->pid()));
        const AXElement window = ContextProvider::frontWindowElement(app);
        elements = reader.read(window).elementsVisited;
    }
    state.counters["elements"] = double(elements);
    state.counters["ms_per_element"] =
        benchmark::Counter(double(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (budgeted)
        state.counters["target_real_time_ms"] = 150;
    state.SetLabel(budgeted ? "front-window read (budget)" : "full walk of the window");
}
BENCHMARK(BM_AccessibilityRead)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Redaction(benchmark::State& state)
{
    // 10 KB of ordinary text with a few secrets in it.
    std::mt19937 random(5);
    QString text;
    while (text.size() < 10'000) {
        text += line(random, 12) + QStringLiteral("\n");
        if (random() % 20 == 0)
            text += QStringLiteral("password: hunter2hunter2 and card 4111 1111 1111 1111\n");
    }
    text.truncate(10'000);
    std::int64_t count = 0;
    for (auto _ : state)
        count = Redactor::standard().redact(text).count;
    state.counters["redactions"] = double(count);
    state.counters["target_real_time_ms"] = 1;
    state.SetLabel("10 KB");
}
BENCHMARK(BM_Redaction)->Unit(benchmark::kMicrosecond);

// Outside text that used to make the readers backtrack: a page of "<script>"
// tags that are never closed, and text of private-key BEGIN lines without an
// END. Both must stay linear: the file indexer reads documents one after
// another, and a screen can show such text.
void BM_MarkupOfUnclosedScripts(benchmark::State& state)
{
    QString page;
    while (page.size() < state.range(0))
        page += QStringLiteral("<script>");
    page.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentReaders::stripMarkup(page));
    state.SetLabel(QStringLiteral("%1K characters").arg(state.range(0) / 1000).toStdString());
}
BENCHMARK(BM_MarkupOfUnclosedScripts)->Arg(320'000)->Arg(20'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RedactionOfUnclosedKeyBlocks(benchmark::State& state)
{
    QString text;
    while (text.size() < 160'000)
        text += QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n");
    text.truncate(160'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Redactor::standard().redact(text));
    state.SetLabel("160K characters");
}
BENCHMARK(BM_RedactionOfUnclosedKeyBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::restartWithOneRecognitionThread(argv);
    QCoreApplication app(argc, argv);
    registerSearchPictures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
