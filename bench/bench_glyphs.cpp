// Terminal pages read through the glyph cache against whole readings:
// `less -S` over a long source file in a real 120x30 xterm with a scrollbar
// (DejaVu Sans Mono 14 pt, on a private Xvfb), a page turned at a time.
//
// Each page is read twice over: by a reader that knows nothing yet (a whole
// reading, what paging cost before the cache: nearly every row changes), and
// by one reader over the pages in order, whose glyph cache learns as it
// goes. Figures per page: CPU time of the process, the share of the file's
// words on the page that the reading holds (each shown word, exactly as in
// the file), for the glyph path also the share of text rows read from the
// cache and of pixels the recogniser still read, and the cache's entries
// and bytes at the end. A first pass over the pages and a second (paging
// back over what was seen) are counted apart. GLYPH_FILE pages another file
// and GLYPH_FS sets another font size.
//
// The program restarts itself with OMP_THREAD_LIMIT=1 when it is missing, as
// the application must. Without xterm, Xvfb, xdotool, less or ImageMagick's
// import, it says so and skips.
#include "capture/IncrementalReader.h"
#include "capture/OCRTextReader.h"
#include "common/Clock.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/OneRecognitionThread.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>

#include <unistd.h>

using namespace tavrik;

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 30;
constexpr int kPages = 12;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QMap<QString, int> wordsOf(const QString& text)
{
    QMap<QString, int> words;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++words[word];
    return words;
}

// Shown words (with their counts) that the reading holds.
int found(const QMap<QString, int>& shown, const QString& reading)
{
    const QMap<QString, int> read = wordsOf(reading);
    int count = 0;
    for (auto it = shown.begin(); it != shown.end(); ++it)
        count += std::min(it.value(), read.value(it.key()));
    return count;
}

struct Page {
    QImage picture;
    QMap<QString, int> words; // of the file's lines it shows
    int wordCount = 0;
};

struct Pages {
    std::vector<Page> pages;
    QString skip;
};

QImage windowPicture(const QString& window)
{
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    if (!import.waitForFinished(20000) || import.exitCode() != 0) {
        qWarning("import failed: %s", import.readAllStandardError().constData());
        return {};
    }
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

const Pages& pages()
{
    static const Pages made = [] {
        Pages result;
        for (const char* tool : {"xterm", "Xvfb", "xdotool", "less", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                result.skip = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
                return result;
            }
        }
        if (!TextRecognizerTesseract::shared()) {
            result.skip = QStringLiteral("no recognition engine");
            return result;
        }
        // Source files of the tree, one after another: long enough for the pages.
        QStringList lines;
        for (const char* file : {"src/capture/IncrementalReader.cpp", "src/capture/GlyphCache.cpp", "src/capture/TextExtractor.cpp"}) {
            QFile source(QStringLiteral(TAVRIK_SOURCE_DIR "/") + QString::fromLatin1(file));
            if (!source.open(QIODevice::ReadOnly)) {
                result.skip = QStringLiteral("cannot read %1").arg(source.fileName());
                return result;
            }
            lines += QString::fromUtf8(source.readAll()).split(u'\n');
        }
        if (const QString other = qEnvironmentVariable("GLYPH_FILE"); !other.isEmpty()) {
            QFile source(other);
            if (source.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(source.readAll()).split(u'\n');
        }
        static QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pages.txt"));
        {
            QFile text(path);
            if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                result.skip = QStringLiteral("cannot write the text");
                return result;
            }
            text.write(lines.join(u'\n').toUtf8());
        }
        test::XvfbSession::Options options;
        options.windowManager = false;
        static std::unique_ptr<test::XvfbSession> x = test::XvfbSession::start(options);
        if (!x->isRunning()) {
            result.skip = x->skipReason();
            return result;
        }
        static QProcess terminal;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LESSHISTFILE"), QStringLiteral("-"));
        terminal.setProcessEnvironment(environment);
        terminal.start(QStringLiteral("xterm"),
                       {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), qEnvironmentVariable("GLYPH_FS", QStringLiteral("14")),
                        QStringLiteral("-geometry"), QStringLiteral("%1x%2+0+0").arg(kColumns).arg(kRows), QStringLiteral("-sb"),
                        QStringLiteral("-T"), QStringLiteral("pager"), QStringLiteral("-e"), QStringLiteral("less"), QStringLiteral("-S"), path});
        QString window;
        for (QDeadlineTimer deadline(20000); window.isEmpty() && !deadline.hasExpired(); QThread::msleep(100))
            x->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^pager$")}, &window);
        window = window.section(u'\n', 0, 0).trimmed();
        if (window.isEmpty()) {
            result.skip = QStringLiteral("the terminal did not open");
            return result;
        }
        // A page is taken once its picture has settled; then a space turns it.
        const auto settled = [&](const QImage& before) {
            QImage last;
            for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(150)) {
                const QImage now = windowPicture(window);
                if (!now.isNull() && now == last && now != before)
                    return now;
                last = now;
            }
            return QImage();
        };
        QImage previous;
        const int perPage = kRows - 1; // the last row is less's prompt
        for (int k = 0; k < kPages; ++k) {
            const QImage picture = settled(previous);
            if (picture.isNull()) {
                result.skip = QStringLiteral("the pager's page did not show");
                break;
            }
            Page page;
            page.picture = picture;
            QString shown;
            for (int line = k * perPage; line < std::min<int>(int(lines.size()), (k + 1) * perPage); ++line)
                shown += lines[line].left(kColumns) + u'\n';
            page.words = wordsOf(shown);
            for (const int count : page.words)
                page.wordCount += count;
            result.pages.push_back(std::move(page));
            previous = picture;
            // Typed, not sent: xterm ignores events sent to it.
            x->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            x->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
        }
        terminal.kill();
        terminal.waitForFinished(5000);
        return result;
    }();
    return made;
}

// Arg 0: each page by a reader that knows nothing (whole readings); 1: one
// reader over the pages in order, then back over them, through its glyph cache.
void BM_PagedTerminal(benchmark::State& state)
{
    const Pages& made = pages();
    if (!made.skip.isEmpty() || made.pages.empty()) {
        state.SkipWithError(made.skip.isEmpty() ? "no pages" : made.skip.toStdString().c_str());
        return;
    }
    const bool glyphs = state.range(0) != 0;
    SystemClock clock;
    auto ocr = std::make_shared<OCRTextReader>();
    for (auto _ : state) {
        auto reader = std::make_unique<IncrementalReader>(ocr, clock);
        double cpu[2] = {0, 0};
        int words[2] = {0, 0};
        int shown[2] = {0, 0};
        int glyphRows[2] = {0, 0};
        int recognisedLines[2] = {0, 0};
        std::int64_t recognisedPixels = 0;
        std::int64_t pixels = 0;
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < made.pages.size(); ++k)
            order.push_back(k);
        for (std::size_t k = made.pages.size(); k-- > 0;)
            order.push_back(k);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Page& page = made.pages[order[i]];
            const int pass = i < made.pages.size() ? 0 : 1;
            if (!glyphs)
                reader = std::make_unique<IncrementalReader>(ocr, clock);
            QImage storage;
            const RecognitionImage view = OCRTextReader::view(page.picture, storage);
            const double before = cpuSeconds();
            const IncrementalReader::Reading reading = reader->readRegion({1, page.picture.rect()}, view);
            cpu[pass] += cpuSeconds() - before;
            words[pass] += found(page.words, reading.text.text);
            shown[pass] += page.wordCount;
            glyphRows[pass] += reading.glyphRows;
            recognisedLines[pass] += reading.recognisedLines;
            recognisedPixels += reading.recognisedPixels;
            pixels += std::int64_t(page.picture.width()) * page.picture.height();
        }
        const double count = double(made.pages.size());
        state.counters["cpu_ms_per_page_first_pass"] = 1000 * cpu[0] / count;
        state.counters["cpu_ms_per_page_second_pass"] = 1000 * cpu[1] / count;
        state.counters["words_found_first_pass"] = double(words[0]) / std::max(1, shown[0]);
        state.counters["words_found_second_pass"] = double(words[1]) / std::max(1, shown[1]);
        state.counters["rows_from_cache_first_pass"] = double(glyphRows[0]) / std::max(1, glyphRows[0] + recognisedLines[0]);
        state.counters["rows_from_cache_second_pass"] = double(glyphRows[1]) / std::max(1, glyphRows[1] + recognisedLines[1]);
        state.counters["recogniser_pixel_share"] = double(recognisedPixels) / double(std::max<std::int64_t>(1, pixels));
        state.counters["cache_entries"] = double(reader->glyphStats().entries);
        state.counters["cache_kb"] = double(reader->glyphStats().bytes) / 1024;
    }
}
BENCHMARK(BM_PagedTerminal)->ArgName("glyphs")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bench::restartWithOneRecognitionThread(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
