// The real `tavrik` program recording a busy screen of terminals, each case
// on a private Xvfb with openbox of its own. Terminals give no text through
// accessibility, so every frame the program keeps is read from its pixels: a
// build running, a log being followed, an editor or a pager scrolling look
// like this, whereas the still screen of bench_startup and the scripted
// minute of bench_wayland, whose window gives its text through
// accessibility, cost little. All terminals are xterm in DejaVu Sans Mono at
// 14 pt; the X pointer moves a pixel every 700 ms as a person's hand does,
// else the X server's idle time would pause capture.
//
// The cases, each a benchmark of its own (--benchmark_filter=BM_FastPrinter
// runs one alone):
//   BM_BusyTerminal          an 80x24 terminal without a scrollbar printing a
//                            line of six words every 2 s
//   BM_ScrollbarTerminal     the same with a scrollbar, as most terminals draw
//   BM_EditorGutter          vim with numbered lines in a coloured column over
//                            a generated C++ file, scrolled 3 lines every 2 s
//                            (ctrl+e typed); vim writes its top line to a file
//                            at every scroll, so what was on screen is known.
//                            Syntax colouring stays off: vim gives keywords
//                            xterm's yellow, which on white is barely legible
//                            to anyone, and the case is about the gutter
//   BM_FastPrinter           the first case printing 10 lines a second
//   BM_PagedFile             less over a generated source file, a page (a
//                            space typed) every 4 s in a 120x30 terminal with
//                            a scrollbar
//   BM_OverlappingTerminals  two terminals, "build" and "logs", each printing
//                            its own lines of its own words every 2 s, 1 s
//                            apart; "logs" covers the lower right quarter of
//                            "build", and "build" has the keyboard focus
//                            without being raised
//   BM_TiledTerminals        four 76x20 terminals tiling the screen, each less
//                            over a long text of its own, read one after
//                            another: every 3 s the next one gets the focus
//                            and turns a page, so each turns one every 12 s
//   BM_StillScreenChat       less in front, paged every 4 s, with three
//                            terminals wholly under it and two "chat"
//                            terminals behind it whose lower rows show, a line
//                            arriving in each now and then; when the measured
//                            minute begins a last line arrives in both chats
//                            and the screen stays still from then on
//   BM_ResizedWindow         less over a text in the front terminal, resized
//                            every 3 s to the next of 20 sizes (20 resizes a
//                            minute)
//
// Printed lines' first word is their number spelled in letters (recognition
// reads digits inside words badly), the others five words of a fixed list,
// drawn alike in every run (the chats' from made-up words, each shown once);
// the files are drawn alike too. Terminals are full before the program starts
// (already on screen) and move on from then. After a warm-up of at least 20 s,
// over 60 s: the program's CPU share of one core, its mean and peak resident
// memory, the moments stored (capture rows taken in that minute), and the
// frames deferred for the recognition budget and dropped by the recognition
// throttle, from the program's report of frames that stored nothing, which it
// logs once a minute from the start of capture: the warm-up ends when such a
// minute begins, so that the measured minute is the report's. Over the same
// minute, where perf may sample the program, the recogniser's share: the
// program's CPU samples (one every 10 ms of its CPU, user space only) that
// fell in Tesseract's or Leptonica's code, against all of them, and those
// samples as a share of one core. Code of the program's own around the
// recogniser and the C library's calls made for it count elsewhere, so this
// is what the recogniser itself took, at least. The glyph cache's hit rate
// is read from the program's report of it (glyphCacheFigures) and shows n/a
// while the program reports none. Then the screen stops moving, and 12 s
// later, when the writer's last batch is out, every line that was on screen
// while the program recorded is looked for through the local API as `tavrik
// search` does: its words as one phrase, found when a moment under its own
// window's title holds it. A printed line is also looked for by its number
// alone, which tells a misread word from a line never stored. When a required
// line is missing and the minute put readings off for the recognition budget,
// the still screen is left another 75 s, the time the budget may take to read
// it, and the lines are looked for again; the output says how many were found
// only then.
//
// A line on screen for less than the writer's batch (12 s) is not required
// to be found (the fast printer's lines scroll off in 2.3 s, the pager's
// pages turn every 4 s): the output says how many were required and how
// many of the others were found all the same. The pager's figure is the
// share of pages found, a page counting as found when more than half of its
// lines are. With two windows, each window's stored moments are read from
// the store, and the ones holding a word of the other window's lines are
// counted.
//
// Words found are judged by a rule of this benchmark's own, neither the
// store's index nor the recogniser's (judgedWords): the text each page of a
// pager showed is split into words, and a word counts as found when the text
// stored under that window's title over the run holds it as a word by the
// same rule. Only words the file holds once are judged, so that a word found
// can only have come from its own page. For each pager: the share of its
// pages' words found, and of its pages found, a page counting when more than
// half of its words are, and the share of the words of the pages found (what
// misreadings cost, apart from pages never read). For a line that arrives as
// the screen goes still: the time from its arrival to the capture of the
// first frame whose moment under its window holds every word of it, and to
// that moment being in the store.
//
// Targets: at most 5 % of one core (the fast printer and the resized window
// 10 %), 250 MB (the first case 150 MB), every required line found under its
// own window, no moment of one window holding the other's words, the pager's
// pages' words 95 % found, every tiled window's pages 98 % found, and a line
// that arrives on a still screen read within 60 s. The figures are printed as
// measured; a missed target is not hidden. TAVRIK_BENCH_LOG=1 also prints the
// program's log, each thread's CPU over the minute, each required line not
// found beside the stored text closest to it, another window's words found in
// a moment, and each pager's words not found.
//
// It restarts itself inside tests/support/with-keyring (a D-Bus session with
// an unlocked keyring and a temporary home) and starts its own Xvfb for each
// case. Without xterm, Xvfb, openbox, xdotool, or a case's vim or less, the
// case says which is missing and skips; without perf the recogniser's share
// shows n/a.
#include "PrivateXDisplay.h"
#include "ProcessFigures.h"
#include "database/Database.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kPointerMilliseconds = 700;
constexpr int kWarmUpSeconds = 20;
constexpr int kMeasuredSeconds = 60;
constexpr int kDrainSeconds = 12; // the writer stores a batch 10 s after its first row
// What the recognition budget put off is read when it allows: after a
// reading of 3 s of CPU (a page of the pager) the next one waits 62 s for the
// bucket's start level out of that debt, and its batch follows.
constexpr int kCatchUpSeconds = 75;
// A line on screen for less than a batch cannot be required.
constexpr qint64 kRequiredOnScreenMilliseconds = kDrainSeconds * 1000;
// The program reports the frames that stored nothing once a minute from the
// start of capture; a second's margin for its clock and the log's delay.
constexpr qint64 kReportMilliseconds = 60'000;
constexpr qint64 kReportLagMilliseconds = 1000;
constexpr int kSearchesAtOnce = 6;
constexpr int kHitsPerSearch = 50;
// Too few words to tell a file's line from the others.
constexpr int kFewestSearchedWords = 4;

const QStringList& harbourWords()
{
    static const QStringList kWords{
        QStringLiteral("harbour"), QStringLiteral("lantern"), QStringLiteral("orchard"), QStringLiteral("pelican"),
        QStringLiteral("meadow"),  QStringLiteral("copper"),  QStringLiteral("walnut"),  QStringLiteral("saffron"),
        QStringLiteral("glacier"), QStringLiteral("timber"),  QStringLiteral("velvet"),  QStringLiteral("marble"),
        QStringLiteral("canyon"),  QStringLiteral("falcon"),  QStringLiteral("thistle"), QStringLiteral("juniper"),
        QStringLiteral("cobalt"),  QStringLiteral("lagoon"),  QStringLiteral("quarry"),  QStringLiteral("beacon"),
        QStringLiteral("cedar"),   QStringLiteral("willow"),  QStringLiteral("badger"),  QStringLiteral("kettle"),
        QStringLiteral("parsnip"), QStringLiteral("tundra"),  QStringLiteral("garnet"),  QStringLiteral("basalt"),
        QStringLiteral("heron"),   QStringLiteral("mosaic"),  QStringLiteral("pewter"),  QStringLiteral("sorrel"),
        QStringLiteral("bramble"), QStringLiteral("nectar"),  QStringLiteral("ribbon"),  QStringLiteral("sable"),
        QStringLiteral("tinsel"),  QStringLiteral("zephyr"),  QStringLiteral("almond"),  QStringLiteral("dolphin")};
    return kWords;
}

// No word in common with harbourWords(), so a moment holding one of these
// words shows the second terminal's text.
const QStringList& anchorWords()
{
    static const QStringList kWords{
        QStringLiteral("anchor"),   QStringLiteral("bishop"),  QStringLiteral("candle"), QStringLiteral("desert"),
        QStringLiteral("ember"),    QStringLiteral("fossil"),  QStringLiteral("goblet"), QStringLiteral("hammock"),
        QStringLiteral("igloo"),    QStringLiteral("jasmine"), QStringLiteral("kayak"),  QStringLiteral("lobster"),
        QStringLiteral("magnet"),   QStringLiteral("nutmeg"),  QStringLiteral("oyster"), QStringLiteral("paddle"),
        QStringLiteral("quiver"),   QStringLiteral("raven"),   QStringLiteral("saddle"), QStringLiteral("tablet"),
        QStringLiteral("umbrella"), QStringLiteral("violin"),  QStringLiteral("wagon"),  QStringLiteral("yogurt"),
        QStringLiteral("zodiac"),   QStringLiteral("biscuit"), QStringLiteral("cactus"), QStringLiteral("donkey"),
        QStringLiteral("engine"),   QStringLiteral("fabric"),  QStringLiteral("gravel"), QStringLiteral("helmet"),
        QStringLiteral("insect"),   QStringLiteral("jigsaw"),  QStringLiteral("kitten"), QStringLiteral("ladder"),
        QStringLiteral("mitten"),   QStringLiteral("napkin"),  QStringLiteral("oxygen"), QStringLiteral("puzzle")};
    return kWords;
}

// `number` in letters, a word per decimal digit, at least `digits` of them:
// "zeroone" for 1.
QString spelled(int number, int digits)
{
    static const QStringList kDigits{QStringLiteral("zero"),  QStringLiteral("one"),  QStringLiteral("two"), QStringLiteral("three"),
                                     QStringLiteral("four"),  QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"),
                                     QStringLiteral("eight"), QStringLiteral("nine")};
    QString word;
    for (const QChar digit : QString::number(number).rightJustified(digits, u'0'))
        word += kDigits.at(digit.digitValue());
    return word;
}

// Printed line `number`'s six words: its number spelled, and five distinct
// words of `words`, drawn the same in every run.
QStringList printedLine(int number, const QStringList& words)
{
    std::mt19937 draw(std::uint32_t(number) * 7919u + 11u);
    QStringList line{spelled(number, 2)};
    QStringList pool = words;
    std::shuffle(pool.begin(), pool.end(), draw);
    line += pool.mid(0, 5);
    return line;
}

// `count` words of the list, drawn from `draw`.
QStringList drawWords(std::mt19937& draw, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << harbourWords().at(int(draw() % std::uint32_t(harbourWords().size())));
    return words;
}

// A C++ file as an editor shows one: functions of a few statements under a
// comment, blank lines between them, drawn the same in every run.
QStringList sourceFile(int count)
{
    std::mt19937 draw(20'261'218u);
    QStringList lines;
    while (lines.size() < count) {
        QStringList w = drawWords(draw, 5);
        lines << QStringLiteral("// %1 %2 %3 %4 %5").arg(w[0], w[1], w[2], w[3], w[4]);
        w = drawWords(draw, 3);
        lines << QStringLiteral("int %1(int %2, int %3) {").arg(w[0], w[1], w[2]);
        const int statements = 2 + int(draw() % 4);
        for (int s = 0; s < statements; ++s) {
            w = drawWords(draw, 5);
            switch (draw() % 3) {
            case 0:
                lines << QStringLiteral("    auto %1 = %2(%3, %4) + %5;").arg(w[0], w[1], w[2], w[3], w[4]);
                break;
            case 1:
                lines << QStringLiteral("    if (%1 > %2) return %3 * %4;").arg(w[0], w[1], w[2], w[3]);
                break;
            default:
                lines << QStringLiteral("    %1 += %2 - %3 / %4;").arg(w[0], w[1], w[2], w[3]);
                break;
            }
        }
        lines << QStringLiteral("    return %1;").arg(drawWords(draw, 1).first()) << QStringLiteral("}") << QString();
    }
    lines.resize(count);
    return lines;
}

// The words a person would look for in `text`, by a rule of this benchmark's
// own: runs of letters, digits, '_', '.', '-' and '/', without a '.', '-' or
// '/' at either end (a full stop is no part of its word), of two characters
// or more, lower-cased as search ignores case.
QStringList judgedWords(const QString& text)
{
    static const QRegularExpression kRun(QStringLiteral("[A-Za-z0-9_./-]+"));
    const auto trimmed = [](QChar c) { return c == u'.' || c == u'-' || c == u'/'; };
    QStringList words;
    for (auto it = kRun.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured();
        qsizetype begin = 0;
        qsizetype end = run.size();
        while (begin < end && trimmed(run[begin]))
            ++begin;
        while (end > begin && trimmed(run[end - 1]))
            --end;
        if (end - begin >= 2)
            words << run.mid(begin, end - begin).toLower();
    }
    return words;
}

// Made-up words of two or three syllables, all distinct and none a word of
// the lists above, drawn alike in every run: text made of them shows each
// word in one place only, so a word found in the store tells where it was
// read. The list grows as words are asked for.
QString madeUpWord(int index)
{
    static QStringList words;
    static QSet<QString> taken = [] {
        QSet<QString> known;
        for (const QString& word : harbourWords() + anchorWords())
            known.insert(word);
        return known;
    }();
    static std::mt19937 draw(77'031u);
    static const char kConsonants[] = "bdfgklmnprstvz";
    static const char kVowels[] = "aeiou";
    static const char kEndings[] = "lnrs";
    while (words.size() <= index) {
        QString word;
        const int syllables = 2 + int(draw() % 2);
        for (int s = 0; s < syllables; ++s) {
            word += QLatin1Char(kConsonants[draw() % (sizeof(kConsonants) - 1)]);
            word += QLatin1Char(kVowels[draw() % (sizeof(kVowels) - 1)]);
        }
        if (draw() % 3 == 0)
            word += QLatin1Char(kEndings[draw() % (sizeof(kEndings) - 1)]);
        if (!taken.contains(word)) {
            taken.insert(word);
            words << word;
        }
    }
    return words.at(index);
}

// Where each text of made-up words starts among them, so that no two share one.
constexpr int kPagedSourceWords = 0;
constexpr int kTiledTextWords = 30'000; // and 5,000 more for each window
constexpr int kResizedTextWords = 50'000;
constexpr int kChatWords = 55'000; // and 2,000 more for each chat

// Lines of prose in made-up words, each word once, none wider than `width`
// characters, so that a terminal that wide shows one line a row.
QStringList madeUpText(int count, int width, int firstWord)
{
    std::mt19937 draw(std::uint32_t(firstWord) + 3u);
    int next = firstWord;
    QStringList lines;
    while (lines.size() < count) {
        QString line;
        // Some lines end a paragraph early, as text does.
        const int room = draw() % 5 == 0 ? width / 2 : width;
        for (;;) {
            QString word = madeUpWord(next);
            if (draw() % 9 == 0)
                word += draw() % 2 == 0 ? u',' : u'.';
            if (line.size() + (line.isEmpty() ? 0 : 1) + word.size() > room)
                break;
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            ++next;
        }
        lines << line;
    }
    return lines;
}

// A C++ file of made-up names, each name once: alone, in snake_case or
// camelCase, with digits, or after an object and a dot, in the kinds of line
// sourceFile() draws, none wider than `width` characters.
QStringList madeUpSource(int count, int width, int firstWord)
{
    std::mt19937 draw(std::uint32_t(firstWord) + 5u);
    int next = firstWord;
    const auto word = [&]() -> QString { return madeUpWord(next++); };
    const auto name = [&]() -> QString {
        switch (draw() % 6) {
        case 0:
            return word() + u'_' + word();
        case 1: {
            QString second = word();
            second[0] = second[0].toUpper();
            return word() + second;
        }
        case 2:
            return word() + QString::number(2 + draw() % 98);
        case 3:
            return word() + u'.' + word();
        default:
            return word();
        }
    };
    const auto type = [&]() -> QString {
        QString type = word();
        type[0] = type[0].toUpper();
        return type;
    };
    QStringList lines;
    const auto add = [&](const QString& line) {
        if (line.size() <= width && lines.size() < count)
            lines << line;
    };
    while (lines.size() < count) {
        add(QStringLiteral("// %1 %2 %3 %4 %5").arg(word(), word(), word(), word(), word()));
        add(QStringLiteral("int %1(int %2, const %3& %4) {").arg(word(), word(), type(), word()));
        const int statements = 2 + int(draw() % 4);
        for (int s = 0; s < statements; ++s) {
            switch (draw() % 4) {
            case 0:
                add(QStringLiteral("    auto %1 = %2(%3, %4) + %5;").arg(word(), name(), name(), name(), name()));
                break;
            case 1:
                add(QStringLiteral("    if (%1 > %2) return %3 * %4;").arg(name(), name(), name(), name()));
                break;
            case 2:
                add(QStringLiteral("    log(\"%1 %2 %3\", %4);").arg(word(), word(), word(), name()));
                break;
            default:
                add(QStringLiteral("    %1 += %2 - %3 / 4;").arg(name(), name(), name()));
                break;
            }
        }
        add(QStringLiteral("    return %1;").arg(name()));
        add(QStringLiteral("}"));
        add(QString());
    }
    return lines;
}

// Each word of `text` that no other place of it holds, by the judging rule.
QSet<QString> wordsHeldOnce(const QStringList& text)
{
    std::map<QString, int> counts;
    for (const QString& line : text) {
        for (const QString& word : judgedWords(line))
            ++counts[word];
    }
    QSet<QString> once;
    for (const auto& [word, count] : counts) {
        if (count == 1)
            once.insert(word);
    }
    return once;
}

// A line the case put on screen, and when, on the run's clock (ms).
struct ShownLine {
    QStringList words; // looked for as one phrase; empty when not looked for
    QString ownWord; // a word no other line holds, or empty
    qint64 shownMs = -1;
    qint64 goneMs = -1; // -1 while on screen
};

// A file's lines as searched: their words as the store's full-text index
// splits them, kept only when they are long enough and no other place of the
// file, across line ends, holds the same words in the same order.
std::vector<ShownLine> searchedLines(const QStringList& text)
{
    static const QRegularExpression kWord(QStringLiteral("[a-z0-9]+"));
    std::vector<ShownLine> lines;
    QString stream = QStringLiteral(" ");
    for (const QString& line : text) {
        ShownLine shown;
        for (auto it = kWord.globalMatch(line.toLower()); it.hasNext();)
            shown.words << it.next().captured();
        if (!shown.words.isEmpty())
            stream += shown.words.join(u' ') + u' ';
        lines.push_back(std::move(shown));
    }
    for (ShownLine& line : lines) {
        const QString phrase = u' ' + line.words.join(u' ') + u' ';
        if (line.words.size() < kFewestSearchedWords || stream.indexOf(phrase, stream.indexOf(phrase) + 1) >= 0)
            line.words.clear();
    }
    return lines;
}

// What a window of a case shows, and how often it moves on.
struct WindowPlan {
    enum class Shows { printedLines, editor, pager };
    Shows shows = Shows::printedLines;
    QString title;
    QSize cells{80, 24};
    bool scrollbar = false;
    int everyMs = 2000; // a line printed, a scroll, a page turned
    int offsetMs = 0; // the first step, from the start of the warm-up
    int linesPerStep = 1; // the editor's scroll
    const QStringList& (*words)() = harbourWords; // printed lines'
    int firstNumber = 1; // the first printed line's
    // Printed lines' words after their number: the made-up words from this
    // one on, each shown once; -1 for `words`.
    int madeUpFrom = -1;
    QStringList (*file)() = nullptr; // the pager's
    std::optional<QPoint> at = std::nullopt; // the frame's corner; else as the case lays windows out
    // Given the focus before each step, as a person clicks into the window
    // they go on reading.
    bool focusedToStep = false;
    // Each step resizes the window to the next of kResizeSizes sizes
    // instead; its lines are not looked for.
    bool resizes = false;
    // Wholly under the front window: its lines are not looked for.
    bool hidden = false;
    // Takes one more step as the still minute begins (BusyCase::stillMinute).
    bool arrives = false;
};

// Whether a window's lines are looked for by search.
bool looksFor(const WindowPlan& plan)
{
    return !plan.hidden && !plan.resizes;
}

struct BusyCase {
    const char* name;
    const char* description;
    std::vector<WindowPlan> windows;
    // The second window covers the first's lower right quarter, and the first
    // has the keyboard focus without being raised.
    bool overlapping = false;
    double cpuTargetPercent = 5;
    double residentTargetMB = 250;
    // Nothing moves over the measured minute but the arriving windows' one
    // step as it begins; no other steps, and no second search later.
    bool stillMinute = false;
    // Of each pager's pages' words found, and of its pages found by their words.
    std::optional<double> wordsTargetPercent = std::nullopt;
    std::optional<double> pagesTargetPercent = std::nullopt;
};

// A line that arrives on a still screen is read within this.
constexpr double kArrivalTargetSeconds = 60;
// The resized window's sizes in cells, one after another: no two alike, so
// that no resize comes back to a size already read.
constexpr int kResizeSizes = 20;
QSize resizeCells(int step)
{
    const int k = step % kResizeSizes;
    return {56 + 2 * k, 16 + k * 7 % 12};
}

QStringList pagedSource()
{
    return madeUpSource(1500, 118, kPagedSourceWords);
}
QStringList readerSource()
{
    return madeUpSource(1500, 98, kPagedSourceWords);
}
template <int Window>
QStringList tiledText()
{
    return madeUpText(400, 75, kTiledTextWords + 5000 * Window);
}
QStringList resizedText()
{
    // No wider than the narrowest size, so that no line wraps.
    return madeUpText(300, 54, kResizedTextWords);
}

// The tiled case's window `index`: a quarter of the 1920x1080 screen, read
// 3 s after the one before it.
WindowPlan tiledWindow(int index, QStringList (*file)())
{
    return {.shows = WindowPlan::Shows::pager,
            .title = QStringLiteral("tile%1").arg(index + 1),
            .cells = {76, 20},
            .everyMs = 12'000,
            .offsetMs = 3000 * index,
            .file = file,
            .at = QPoint(960 * (index % 2), 540 * (index / 2)),
            .focusedToStep = true};
}

// A terminal of printed lines under the still case's front window, which covers it whole.
WindowPlan hiddenWindow(int index, QPoint at)
{
    return {.title = QStringLiteral("under%1").arg(index),
            .cells = {40, 12},
            .everyMs = 0,
            .firstNumber = 100 * index,
            .at = at,
            .hidden = true};
}

const std::vector<BusyCase>& busyCases()
{
    using Shows = WindowPlan::Shows;
    static const std::vector<BusyCase> kCases{
        {"BM_BusyTerminal",
         "an 80x24 terminal without a scrollbar printing a line every 2 s",
         {{.title = QStringLiteral("build")}},
         false,
         5,
         150},
        {"BM_ScrollbarTerminal",
         "an 80x24 terminal with a scrollbar printing a line every 2 s",
         {{.title = QStringLiteral("build"), .scrollbar = true}}},
        {"BM_EditorGutter",
         "vim with a coloured line-number column in an 80x24 terminal, scrolled 3 lines every 2 s",
         {{.shows = Shows::editor, .title = QStringLiteral("editor"), .linesPerStep = 3}}},
        {"BM_FastPrinter", "an 80x24 terminal printing 10 lines a second", {{.title = QStringLiteral("build"), .everyMs = 100}}, false, 10},
        {.name = "BM_PagedFile",
         .description = "less over a source file in a 120x30 terminal with a scrollbar, a page every 4 s",
         .windows = {{.shows = Shows::pager,
                      .title = QStringLiteral("pager"),
                      .cells = {120, 30},
                      .scrollbar = true,
                      .everyMs = 4000,
                      .file = pagedSource}},
         .wordsTargetPercent = 95},
        {"BM_OverlappingTerminals",
         "two 80x24 terminals each printing a line every 2 s; \"logs\" covers a corner of \"build\", which has the focus",
         {{.title = QStringLiteral("build")},
          {.title = QStringLiteral("logs"), .offsetMs = 1000, .words = anchorWords, .firstNumber = 501}},
         true},
        {.name = "BM_TiledTerminals",
         .description = "four tiled 76x20 terminals of less read one after another, each a page every 12 s",
         .windows = {tiledWindow(0, tiledText<0>), tiledWindow(1, tiledText<1>), tiledWindow(2, tiledText<2>),
                     tiledWindow(3, tiledText<3>)},
         .pagesTargetPercent = 98},
        {.name = "BM_StillScreenChat",
         .description = "a still screen after a line arrives in each of two chats behind the front window, three windows under it",
         .windows = {{.title = QStringLiteral("chat"),
                      .cells = {72, 18},
                      .everyMs = 15'000,
                      .offsetMs = 5000,
                      .firstNumber = 901,
                      .madeUpFrom = kChatWords,
                      .at = QPoint(140, 470),
                      .arrives = true},
                     {.title = QStringLiteral("talk"),
                      .cells = {70, 18},
                      .everyMs = 15'000,
                      .offsetMs = 12'000,
                      .firstNumber = 951,
                      .madeUpFrom = kChatWords + 2000,
                      .at = QPoint(1050, 300),
                      .arrives = true},
                     hiddenWindow(1, QPoint(100, 80)),
                     hiddenWindow(2, QPoint(300, 160)),
                     hiddenWindow(3, QPoint(500, 240)),
                     {.shows = Shows::pager,
                      .title = QStringLiteral("reader"),
                      .cells = {100, 26},
                      .everyMs = 4000,
                      .file = readerSource,
                      .at = QPoint(0, 0)}},
         .stillMinute = true},
        {.name = "BM_ResizedWindow",
         .description = "less in a terminal resized every 3 s, to 20 sizes in turn",
         .windows = {{.shows = Shows::pager,
                      .title = QStringLiteral("resized"),
                      .cells = resizeCells(0),
                      .everyMs = 3000,
                      .file = resizedText,
                      .resizes = true}},
         .cpuTargetPercent = 10},
    };
    return kCases;
}

// An xterm of a case and what runs in it.
class Terminal {
public:
    Terminal(const WindowPlan& plan, const QElapsedTimer& clock)
        : m_plan(plan)
        , m_clock(clock)
    {
    }
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const WindowPlan& plan() const { return m_plan; }
    const QString& windowId() const { return m_windowId; }
    const std::vector<ShownLine>& lines() const { return m_lines; }
    // Rows of text on screen at once.
    virtual int textRows() const { return m_plan.cells.height() - 1; }
    // The pages a pager showed, each with the words of it that its file
    // holds nowhere else; none for other windows.
    struct Page {
        QStringList words;
        qint64 shownMs = -1;
        qint64 goneMs = -1; // -1 while on screen
    };
    virtual std::vector<Page> pages() const { return {}; }
    // Steps taken so far.
    int steps() const { return m_steps; }

    // Starts the terminal with its frame's corner at `at`; empty once its
    // window shows, else why not.
    QString open(const PrivateXDisplay& display, const QDir& folder, QPoint at)
    {
        m_display = &display;
        if (const QString why = prepare(folder); !why.isEmpty())
            return why;
        QProcessEnvironment environment = display.environment();
        for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LESSHISTFILE"), QStringLiteral("-"));
        m_terminal.setProcessEnvironment(environment);
        m_terminal.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("14"),
                              QStringLiteral("-geometry"),
                              QStringLiteral("%1x%2+%3+%4").arg(m_plan.cells.width()).arg(m_plan.cells.height()).arg(at.x()).arg(at.y()),
                              m_plan.scrollbar ? QStringLiteral("-sb") : QStringLiteral("+sb"), QStringLiteral("-T"), m_plan.title,
                              // The title is the window's name in the store: what runs inside may not change it.
                              QStringLiteral("-xrm"), QStringLiteral("XTerm*allowTitleOps: false"), QStringLiteral("-e")};
        m_terminal.start(QStringLiteral("xterm"), arguments + command(folder));
        if (const QString why = started(); !why.isEmpty())
            return why;
        if (!waitUntil(
                [&] {
                    m_windowId = display
                                     .xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                     QStringLiteral("^%1$").arg(QRegularExpression::escape(m_plan.title))})
                                     .section(u'\n', 0, 0);
                    return !m_windowId.isEmpty();
                },
                20'000))
            return QStringLiteral("the terminal \"%1\" did not show").arg(m_plan.title);
        shown();
        return {};
    }

    // One beat: a line printed, a scroll, a page turned, a resize.
    void takeStep()
    {
        ++m_steps;
        step();
    }
    // Every pass of the run's loop, for what runs in the terminal to report.
    virtual void poll() {}

    // Before the object goes: what runs inside is told to stop first.
    void close()
    {
        stopInput();
        if (m_terminal.state() == QProcess::NotRunning)
            return;
        if (!m_terminal.waitForFinished(stopsByItself() ? 5000 : 0))
            m_terminal.terminate();
        if (!m_terminal.waitForFinished(3000))
            m_terminal.kill();
        m_terminal.waitForFinished(3000);
    }

protected:
    virtual void step() = 0;
    // Before the terminal starts: its input or its file; empty, or why not.
    virtual QString prepare(const QDir& folder) = 0;
    virtual QStringList command(const QDir& folder) const = 0;
    // Once the terminal runs, its window perhaps not yet shown; empty, or why not.
    virtual QString started() { return {}; }
    // Once its window shows.
    virtual void shown() {}
    virtual void stopInput() {}
    virtual bool stopsByItself() const { return false; }

    qint64 now() const { return m_clock.elapsed(); }
    bool type(const QStringList& keys) const
    {
        return m_display->xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + keys);
    }
    bool activate() const { return m_display->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_windowId}); }
    // The window's size in cells, as its size hints count them.
    bool resize(QSize cells) const
    {
        return m_display->xdotool({QStringLiteral("windowsize"), QStringLiteral("--usehints"), m_windowId, QString::number(cells.width()),
                                   QString::number(cells.height())});
    }

    const WindowPlan m_plan;
    std::vector<ShownLine> m_lines;

private:
    const QElapsedTimer& m_clock;
    const PrivateXDisplay* m_display = nullptr;
    QProcess m_terminal;
    QString m_windowId;
    int m_steps = 0;
};

// `cat` of a pipe this process writes lines into.
class PrintedLines final : public Terminal {
public:
    using Terminal::Terminal;
    ~PrintedLines() override { stopInput(); }

    void step() override { print(); }

private:
    QString prepare(const QDir& folder) override
    {
        m_fifo = folder.filePath(m_plan.title + QStringLiteral(".lines"));
        if (::mkfifo(QFile::encodeName(m_fifo).constData(), 0600) != 0)
            return QStringLiteral("could not make the terminal's input");
        return {};
    }
    QStringList command(const QDir&) const override { return {QStringLiteral("cat"), m_fifo}; }
    QString started() override
    {
        // Opening for writing without blocking succeeds once `cat` reads.
        if (!waitUntil([&] { return (m_input = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                       20'000))
            return QStringLiteral("the terminal \"%1\" did not start").arg(m_plan.title);
        while (int(m_lines.size()) < textRows())
            print();
        return {};
    }
    // `cat` ends at the end of its input, and the terminal with it.
    void stopInput() override
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    bool stopsByItself() const override { return true; }

    void print()
    {
        const int number = m_plan.firstNumber + int(m_lines.size());
        QStringList words;
        if (m_plan.madeUpFrom >= 0) {
            words << spelled(number, 2);
            for (int i = 0; i < 5; ++i)
                words << madeUpWord(m_plan.madeUpFrom + 5 * int(m_lines.size()) + i);
        } else {
            words = printedLine(number, m_plan.words());
        }
        const QByteArray line = words.join(u' ').toUtf8() + '\n';
        // A few dozen bytes into a pipe `cat` empties: written whole.
        if (::write(m_input, line.constData(), size_t(line.size())) != line.size())
            std::fprintf(stderr, "bench_busy_screen: a line did not reach the terminal \"%s\"\n", qPrintable(m_plan.title));
        m_lines.push_back(ShownLine{words, words.first(), now(), -1});
        // The cursor waits on the last row, so the rows above it hold the newest lines.
        if (int(m_lines.size()) > textRows())
            m_lines[m_lines.size() - std::size_t(textRows()) - 1].goneMs = now();
    }

    QString m_fifo;
    int m_input = -1;
};

// A file shown a window at a time, from its first line.
class ScrolledFile : public Terminal {
public:
    ScrolledFile(const WindowPlan& plan, const QElapsedTimer& clock, QStringList text)
        : Terminal(plan, clock)
        , m_text(std::move(text))
    {
        m_lines = searchedLines(m_text);
    }

    std::vector<Page> pages() const override
    {
        if (m_plan.shows != WindowPlan::Shows::pager || m_plan.resizes)
            return {};
        const QSet<QString> once = wordsHeldOnce(m_text);
        std::vector<Page> pages;
        for (const Screen& screen : m_screens) {
            Page page{{}, screen.shownMs, screen.goneMs};
            for (int line = screen.top; line < std::min(screen.top + textRows(), int(m_text.size())); ++line) {
                for (const QString& word : judgedWords(m_text[line])) {
                    if (once.contains(word))
                        page.words << word;
                }
            }
            pages.push_back(std::move(page));
        }
        return pages;
    }

protected:
    QString prepare(const QDir& folder) override
    {
        m_path =
            folder.filePath(m_plan.title + (m_plan.shows == WindowPlan::Shows::editor ? QStringLiteral(".cpp") : QStringLiteral(".txt")));
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_text.join(u'\n').toUtf8() + '\n') < 0)
            return QStringLiteral("could not write the file \"%1\" shows").arg(m_plan.title);
        return {};
    }
    void shown() override { scrollTo(0); }

    // Lines from `top` on are on screen from now, and those above it went.
    void scrollTo(int top)
    {
        const int rows = textRows();
        const int count = int(m_lines.size());
        for (int line = m_top; m_showing && line < std::min(m_top + rows, count); ++line) {
            if (line < top || line >= top + rows)
                m_lines[std::size_t(line)].goneMs = now();
        }
        for (int line = top; line < std::min(top + rows, count); ++line) {
            if (m_lines[std::size_t(line)].shownMs < 0)
                m_lines[std::size_t(line)].shownMs = now();
        }
        m_top = top;
        m_showing = true;
        if (!m_screens.empty())
            m_screens.back().goneMs = now();
        m_screens.push_back({top, now(), -1});
    }
    bool atEnd(int ahead) const { return m_top + textRows() + ahead > int(m_lines.size()); }

    QString m_path;
    int m_top = 0; // the first line on screen, from 0

private:
    struct Screen {
        int top = 0;
        qint64 shownMs = -1;
        qint64 goneMs = -1;
    };

    QStringList m_text;
    bool m_showing = false;
    std::vector<Screen> m_screens; // each page shown, in turn
};

// vim with numbered lines; it writes its top line to a file at every scroll,
// so a key lost on the way costs nothing but a step.
class Editor final : public ScrolledFile {
public:
    Editor(const WindowPlan& plan, const QElapsedTimer& clock)
        : ScrolledFile(plan, clock, sourceFile(500))
    {
    }

    void step() override
    {
        if (!atEnd(m_plan.linesPerStep))
            type(QStringList(m_plan.linesPerStep, QStringLiteral("ctrl+e")));
    }
    void poll() override
    {
        QFile file(m_topFile);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= m_topRead)
            return;
        file.seek(m_topRead);
        const QByteArray added = file.readAll();
        const qsizetype end = added.lastIndexOf('\n');
        if (end < 0)
            return;
        m_topRead += end + 1;
        const QList<QByteArray> tops = added.left(end).split('\n');
        if (const int top = tops.last().toInt(); top >= 1)
            scrollTo(top - 1);
    }

private:
    QString prepare(const QDir& folder) override
    {
        m_topFile = folder.filePath(m_plan.title + QStringLiteral(".top"));
        return ScrolledFile::prepare(folder);
    }
    QStringList command(const QDir&) const override
    {
        return {QStringLiteral("vim"),
                QStringLiteral("-u"),
                QStringLiteral("NONE"),
                QStringLiteral("-N"),
                QStringLiteral("-i"),
                QStringLiteral("NONE"),
                QStringLiteral("-n"),
                QStringLiteral("-R"),
                QStringLiteral("-c"),
                QStringLiteral("set number nowrap notitle noruler noshowcmd laststatus=0 shortmess+=I"),
                QStringLiteral("-c"),
                QStringLiteral("highlight LineNr ctermfg=darkblue ctermbg=lightgrey"),
                QStringLiteral("-c"),
                QStringLiteral("autocmd WinScrolled * call writefile([line('w0')], '%1', 'a')").arg(m_topFile),
                m_path};
    }

    QString m_topFile;
    qint64 m_topRead = 0;
};

// less over a text; a space turns a page, taken as done when typed.
// A resizing pager stays at its top line: less draws it again at each size.
class Pager final : public ScrolledFile {
public:
    Pager(const WindowPlan& plan, const QElapsedTimer& clock)
        : ScrolledFile(plan, clock, plan.file())
    {
    }

private:
    void step() override
    {
        if (m_plan.resizes) {
            resize(resizeCells(++m_resizes));
            return;
        }
        if (m_plan.focusedToStep && !activate())
            return;
        if (!atEnd(textRows()) && type({QStringLiteral("space")}))
            scrollTo(m_top + textRows());
    }

    QStringList command(const QDir&) const override { return {QStringLiteral("less"), m_path}; }

    int m_resizes = 0;
};

std::unique_ptr<Terminal> makeTerminal(const WindowPlan& plan, const QElapsedTimer& clock)
{
    switch (plan.shows) {
    case WindowPlan::Shows::editor:
        return std::make_unique<Editor>(plan, clock);
    case WindowPlan::Shows::pager:
        return std::make_unique<Pager>(plan, clock);
    case WindowPlan::Shows::printedLines:
        break;
    }
    return std::make_unique<PrintedLines>(plan, clock);
}

// What search found of one window's lines, and what the store holds under its title.
struct WindowFigures {
    QString title;
    bool fileShown = false; // else printed
    int linesPut = 0; // put on screen in the run, of those looked for
    int linesRecorded = 0; // looked for: on screen while the program recorded
    int linesRequired = 0; // of those, on screen for a batch at least
    int requiredFound = 0; // under this window's title
    // Found 12 s after the screen went still, when some were found only later.
    std::optional<int> requiredFoundAtDrain;
    int requiredFoundElsewhere = 0; // only under another title
    std::optional<int> requiredFoundByOwnWord;
    int briefLines = 0; // on screen for less than a batch
    int briefFound = 0;
    std::optional<int> pagesShown; // the pager's, while the program recorded
    int pagesFound = 0;
    int moments = 0; // over the whole run
    int momentsWithOthersWords = 0;
    QStringList requiredMissed; // phrases, for the log
    QString strayWords; // another window's words in one of its moments, for the log
    int stepsInMinute = 0;
    // A pager's pages shown while the program recorded, judged by their words.
    std::optional<int> pagesJudged;
    int pagesFoundByWords = 0; // more than half of their words found
    int pageWords = 0;
    int pageWordsFound = 0;
    // Of the pages found by their words alone: what misreadings cost, apart
    // from pages never read.
    int foundPagesWords = 0;
    int foundPagesWordsFound = 0;
    QStringList wordsMissed; // for the log
    // The line that arrived as the still minute began.
    struct Arrival {
        int words = 0;
        int mostWordsInAMoment = 0;
        std::optional<double> readAfterSeconds; // to the capture of the frame whose moment holds it
        std::optional<double> storedAfterSeconds; // to that moment being in the store, as polled every second
        double waitedSeconds = 0;
    };
    std::optional<Arrival> arrival;
};

// The recogniser's samples among the program's over the minute.
struct RecogniserFigures {
    qint64 samples = 0; // in Tesseract's or Leptonica's code
    qint64 allSamples = 0;
    double sharePercent = 0; // of the program's samples
    double corePercent = 0; // of one core
};

struct BusyFigures {
    double cpuPercent = 0;
    double residentMeanMB = 0;
    double residentPeakMB = 0;
    int moments = 0;
    double deferredPerMinute = 0;
    double throttledPerMinute = 0;
    std::vector<WindowFigures> windows;
    int momentsUnderNoWindow = 0;
    std::optional<double> glyphHitPercent;
    std::optional<RecogniserFigures> recogniser;
    QString recogniserMissing; // why there is no figure
};

// The glyph cache's hit rate over the minute, from the program's report of
// it: the one place that reads the cache's counters. The program logs, once
// a minute while it recognises anything, "Glyph cache in the last minute:
// <rows read from the cache> of <rows> rows"; without such a line the rate
// is absent (shown n/a).
std::optional<double> glyphCacheFigures(const QString& minuteLog)
{
    static const QRegularExpression kReport(QStringLiteral("Glyph cache in the last minute: (\\d+) of (\\d+) rows"));
    qint64 hits = 0;
    qint64 lookups = 0;
    for (auto it = kReport.globalMatch(minuteLog); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        hits += match.captured(1).toLongLong();
        lookups += match.captured(2).toLongLong();
    }
    if (lookups == 0)
        return std::nullopt;
    return 100.0 * double(hits) / double(lookups);
}

// perf sampling a process: one sample every 10 ms of its CPU, in user space
// only (the kernel's part needs rights a benchmark does not ask for), and
// the samples by the shared object they fell in.
class CpuSamples {
public:
    static constexpr qint64 kPeriodNanos = 10'000'000;

    ~CpuSamples()
    {
        if (m_perf.state() != QProcess::NotRunning) {
            m_perf.kill();
            m_perf.waitForFinished(3000);
        }
    }

    // Empty once sampling, else why not.
    QString start(qint64 pid, const QString& file)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("perf")).isEmpty())
            return QStringLiteral("perf is missing");
        m_file = file;
        m_perf.setProcessChannelMode(QProcess::MergedChannels);
        m_perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("cpu-clock"),
                                              QStringLiteral("-c"), QString::number(kPeriodNanos), QStringLiteral("--no-buildid"),
                                              QStringLiteral("--no-buildid-cache"), QStringLiteral("-o"), file, QStringLiteral("-p"),
                                              QString::number(pid)});
        if (!m_perf.waitForStarted(5000))
            return QStringLiteral("perf did not start");
        return {};
    }

    // Samples by shared object (the file's name), once sampling has stopped;
    // empty, with why, when there are none.
    std::map<QString, qint64> stop(QString& why)
    {
        if (m_perf.state() == QProcess::NotRunning) {
            why = QStringLiteral("perf could not sample the program: ") + QString::fromUtf8(m_perf.readAll()).trimmed();
            return {};
        }
        ::kill(pid_t(m_perf.processId()), SIGINT);
        if (!m_perf.waitForFinished(30'000)) {
            why = QStringLiteral("perf did not stop");
            return {};
        }
        QProcess report;
        report.setStandardErrorFile(QProcess::nullDevice());
        report.start(QStringLiteral("perf"), {QStringLiteral("report"), QStringLiteral("-i"), m_file, QStringLiteral("--stdio"),
                                              QStringLiteral("--sort"), QStringLiteral("dso"), QStringLiteral("-n")});
        if (!report.waitForFinished(120'000) || report.exitCode() != 0) {
            why = QStringLiteral("perf report failed");
            return {};
        }
        static const QRegularExpression kRow(QStringLiteral("^\\s*[\\d.]+%\\s+(\\d+)\\s+(\\S.*?)\\s*$"));
        std::map<QString, qint64> samples;
        for (const QString& line : QString::fromUtf8(report.readAllStandardOutput()).split(u'\n')) {
            if (const QRegularExpressionMatch row = kRow.match(line); row.hasMatch())
                samples[row.captured(2)] += row.captured(1).toLongLong();
        }
        if (samples.empty())
            why = QStringLiteral("perf recorded no samples");
        return samples;
    }

private:
    QProcess m_perf;
    QString m_file;
};

// The recogniser's part of samples by shared object, over `seconds`.
std::optional<RecogniserFigures> recogniserFigures(const std::map<QString, qint64>& samples, double seconds)
{
    if (samples.empty())
        return std::nullopt;
    RecogniserFigures figures;
    for (const auto& [object, count] : samples) {
        figures.allSamples += count;
        if (object.startsWith(QStringLiteral("libtesseract")) || object.startsWith(QStringLiteral("liblept")))
            figures.samples += count;
    }
    figures.sharePercent = 100.0 * double(figures.samples) / double(std::max<qint64>(1, figures.allSamples));
    figures.corePercent = 100.0 * double(figures.samples) * double(CpuSamples::kPeriodNanos) / 1e9 / seconds;
    return figures;
}

// The terminals, the program and a reader of its store, for one case.
class BusyRun {
public:
    explicit BusyRun(const BusyCase& busyCase)
        : m_case(busyCase)
    {
        m_clock.start();
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        QFile settings(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[General]\nisRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\n");
    }
    ~BusyRun()
    {
        m_store.reset();
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            if (!m_app.waitForFinished(60'000))
                m_app.kill();
            m_app.waitForFinished(5000);
        }
        for (const auto& window : m_windows)
            window->close();
    }

    // Empty when the terminals are on screen, the program records, its first
    // row is in the store and its local API is up; else why not.
    QString start()
    {
        if (!m_display.start())
            return QStringLiteral("Xvfb or openbox did not start");
        // A window mapped while openbox is still starting can stay unmapped;
        // the desktops' count is set once it manages the screen.
        if (!waitUntil([&] { return m_display.xdotool({QStringLiteral("get_num_desktops")}); }, 20'000))
            return QStringLiteral("the window manager did not start");
        if (const QString why = openWindows(); !why.isEmpty())
            return why;

        m_app.setProcessEnvironment(programEnvironment());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")});
        if (!waitUntil([&] { return log().contains("Capture started") || m_app.state() == QProcess::NotRunning; }, 90'000)
            || !log().contains("Capture started"))
            return QStringLiteral("capture did not start:\n") + log();
        m_captureStartedMs = m_clock.elapsed();

        const QString database = StoragePaths(dataRoot()).database();
        SecretStoreLibsecret keyring;
        std::optional<SecureBytes> key;
        waitUntil(
            [&] {
                key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
                return key && QFile::exists(database);
            },
            30'000);
        if (!key)
            return QStringLiteral("the program made no store key");
        try {
            m_store = std::make_unique<Database>(database, key);
        } catch (const std::exception& e) {
            return QStringLiteral("the store did not open: ") + QString::fromUtf8(e.what());
        }
        if (!waitUntil(
                [&] {
                    touchPointer();
                    return captureRows(QDateTime::fromMSecsSinceEpoch(0), QDateTime::currentDateTimeUtc().addDays(1)) > 0;
                },
                45'000))
            return QStringLiteral("no moment reached the store:\n") + log();
        if (!waitUntil([&] { return QFile::exists(apiConfig()); }, 30'000))
            return QStringLiteral("the local API did not start:\n") + log();
        return {};
    }

    BusyFigures measure()
    {
        BusyFigures figures;
        // The warm-up lasts until a minute of the program's report begins, so
        // that the measured minute is the one that report covers.
        const qint64 sinceCapture = m_clock.elapsed() - m_captureStartedMs;
        const qint64 warmedUp = sinceCapture + kWarmUpSeconds * 1000;
        const qint64 reportMinute = (warmedUp - kReportLagMilliseconds + kReportMilliseconds - 1) / kReportMilliseconds;
        m_beat.start();
        for (const auto& window : m_windows)
            m_nextStepMs.push_back(window->plan().offsetMs);
        busyFor(reportMinute * kReportMilliseconds + kReportLagMilliseconds - sinceCapture, true);
        const bool moving = !m_case.stillMinute;
        if (m_case.stillMinute)
            arrive();

        const qint64 pid = m_app.processId();
        CpuSamples samples;
        figures.recogniserMissing = samples.start(pid, m_folder.filePath(QStringLiteral("perf.data")));
        std::vector<int> stepsBefore;
        for (const auto& window : m_windows)
            stepsBefore.push_back(window->steps());
        const std::map<qint64, ThreadCpu> threadsBefore = threadCpu(pid);
        const double cpuBefore = cpuSeconds(pid);
        const qsizetype logBefore = log().size();
        const QDateTime minuteStart = QDateTime::currentDateTimeUtc();
        QElapsedTimer wall;
        wall.start();
        double residentSum = 0;
        int residentSamples = 0;
        for (int second = 1; second <= kMeasuredSeconds; ++second) {
            busyFor(second * 1000 - wall.elapsed(), moving);
            const double resident = residentMB(pid);
            residentSum += resident;
            ++residentSamples;
            figures.residentPeakMB = std::max(figures.residentPeakMB, resident);
            checkArrivals();
        }
        figures.residentMeanMB = residentSum / std::max(1, residentSamples);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuUsed = cpuSeconds(pid) - cpuBefore;
        figures.cpuPercent = 100.0 * cpuUsed / seconds;
        const QDateTime minuteEnd = QDateTime::currentDateTimeUtc();
        const std::map<qint64, ThreadCpu> threadsAfter = threadCpu(pid);
        std::vector<int> stepsInMinute;
        for (std::size_t w = 0; w < m_windows.size(); ++w)
            stepsInMinute.push_back(m_windows[w]->steps() - stepsBefore[w]);
        if (figures.recogniserMissing.isEmpty())
            figures.recogniser = recogniserFigures(samples.stop(figures.recogniserMissing), seconds);

        // The person is still there while the last batch goes out.
        for (int second = 0; second < kDrainSeconds; ++second) {
            busyFor(1000, false);
            checkArrivals();
        }
        const qint64 endMs = m_clock.elapsed();
        figures.moments = int(captureRows(minuteStart, minuteEnd));
        const QString minuteLog = log().mid(logBefore);
        figures.deferredPerMinute = nothingStored(minuteLog, QStringLiteral("ocrDeferred"));
        figures.throttledPerMinute = nothingStored(minuteLog, QStringLiteral("ocrThrottled"));
        figures.glyphHitPercent = glyphCacheFigures(minuteLog);
        searchLines(figures, endMs);
        const bool missed = std::any_of(figures.windows.begin(), figures.windows.end(),
                                        [](const WindowFigures& w) { return w.requiredFound < w.linesRequired; });
        // A still minute was the budget's time to catch up already.
        if (missed && figures.deferredPerMinute > 0 && !m_case.stillMinute) {
            // Still on screen: looked for again once the budget has read it.
            std::vector<int> atDrain;
            for (const WindowFigures& w : figures.windows)
                atDrain.push_back(w.requiredFound);
            busyFor(kCatchUpSeconds * 1000, false);
            figures.windows.clear();
            searchLines(figures, endMs);
            for (std::size_t w = 0; w < figures.windows.size(); ++w) {
                if (figures.windows[w].requiredFound > atDrain[w])
                    figures.windows[w].requiredFoundAtDrain = atDrain[w];
            }
        }
        countMoments(figures);
        judgePages(figures);
        for (std::size_t w = 0; w < m_windows.size(); ++w)
            figures.windows[w].stepsInMinute = stepsInMinute[w];
        for (const Arrival& arrival : m_arrivals) {
            WindowFigures::Arrival& f = figures.windows[arrival.window].arrival.emplace();
            f.words = int(arrival.words.size());
            f.mostWordsInAMoment = arrival.mostWords;
            if (arrival.readAt)
                f.readAfterSeconds = double(arrival.at.msecsTo(*arrival.readAt)) / 1000.0;
            if (arrival.storedAfterMs)
                f.storedAfterSeconds = double(*arrival.storedAfterMs) / 1000.0;
            f.waitedSeconds = double(endMs - arrival.arrivedMs) / 1000.0;
        }
        if (qEnvironmentVariableIsSet("TAVRIK_BENCH_LOG")) {
            std::fprintf(stderr, "--- the program's log ---\n%s\n", qPrintable(log()));
            logThreads(threadsBefore, threadsAfter, cpuUsed, seconds);
            logMisses(figures);
        }
        return figures;
    }

    bool stillRecording() { return m_app.state() == QProcess::Running && !log().contains("Capture stopped"); }
    QString log()
    {
        m_log += QString::fromUtf8(m_app.readAll());
        return m_log;
    }

private:
    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }
    QString apiConfig() const { return QDir(dataRoot()).filePath(QStringLiteral("api.json")); }

    QString openWindows()
    {
        const QDir folder(m_folder.path());
        QPoint at{60, 60};
        for (const WindowPlan& plan : m_case.windows) {
            m_windows.push_back(makeTerminal(plan, m_clock));
            if (const QString why = m_windows.back()->open(m_display, folder, plan.at.value_or(at)); !why.isEmpty())
                return why;
            if (m_case.overlapping) {
                // The next one's corner a quarter inside this one's lower right.
                const QString shell =
                    m_display.xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_windows.back()->windowId()});
                std::map<QString, int> geometry;
                for (const QString& line : shell.split(u'\n'))
                    geometry[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
                at = {geometry["X"] + geometry["WIDTH"] * 3 / 4, geometry["Y"] + geometry["HEIGHT"] * 3 / 4};
            }
        }
        const bool typedInto = std::any_of(m_windows.begin(), m_windows.end(),
                                           [](const auto& window) { return window->plan().shows != WindowPlan::Shows::printedLines; });
        if (m_case.overlapping) {
            // Focus alone, as a click-to-focus desktop gives it to a window
            // under another without raising it.
            const QString covered = m_windows.front()->windowId();
            if (!waitUntil(
                    [&] {
                        m_display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), covered});
                        return m_display.xdotoolOutput({QStringLiteral("getactivewindow")}) == covered;
                    },
                    10'000))
                return QStringLiteral("the window manager did not make the covered terminal the active window");
        } else if (typedInto
                   && !m_display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_windows.back()->windowId()})) {
            return QStringLiteral("the terminal typed into did not get the focus");
        }
        return {};
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = m_display.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
        // As scripts/run-tavrik and the autostart entry start it.
        if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return environment;
    }

    // A pixel's move of the X pointer, which the X server counts as input.
    void touchPointer()
    {
        if (m_lastTouch.isValid() && m_lastTouch.elapsed() < kPointerMilliseconds)
            return;
        m_lastTouch.start();
        m_pointerStep = -m_pointerStep;
        m_display.xdotool(
            {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(m_pointerStep), QStringLiteral("0")});
    }

    // The person at work for `milliseconds`: each window moving on on its
    // beat, which started with the warm-up, while `moving`, and the hand on
    // the pointer.
    void busyFor(qint64 milliseconds, bool moving)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            for (std::size_t i = 0; i < m_windows.size(); ++i) {
                if (moving && m_windows[i]->plan().everyMs > 0 && m_beat.elapsed() >= m_nextStepMs[i]) {
                    m_windows[i]->takeStep();
                    m_nextStepMs[i] += m_windows[i]->plan().everyMs;
                }
                m_windows[i]->poll();
            }
            touchPointer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(10);
        }
    }

    // The still minute begins: each arriving window takes its last step.
    void arrive()
    {
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            if (!m_windows[w]->plan().arrives)
                continue;
            m_windows[w]->takeStep();
            const ShownLine& line = m_windows[w]->lines().back();
            m_arrivals.push_back({w, judgedWords(line.words.join(u' ')), QDateTime::currentDateTimeUtc(), m_clock.elapsed()});
        }
    }

    // Whether the moments stored under each arrived line's window, captured
    // after it arrived, hold all of its words yet.
    void checkArrivals()
    {
        for (Arrival& arrival : m_arrivals) {
            if (arrival.readAt)
                continue;
            const QString title = m_windows[arrival.window]->plan().title;
            const std::vector<std::pair<QDateTime, QString>> moments = m_store->read([&](Connection& reader) {
                Statement rows =
                    reader.prepare("SELECT capturedAt, text FROM capture WHERE windowTitle = ?1 AND capturedAt >= ?2 ORDER BY capturedAt");
                rows.bind(1, title);
                // A second's margin for the program's clock against this one's.
                rows.bind(2, arrival.at.addMSecs(-1000));
                std::vector<std::pair<QDateTime, QString>> all;
                while (rows.step())
                    all.emplace_back(rows.get<QDateTime>(0), rows.get<QString>(1));
                return all;
            });
            for (const auto& [capturedAt, text] : moments) {
                const QStringList stored = judgedWords(text);
                const int held = int(std::count_if(arrival.words.begin(), arrival.words.end(),
                                                   [&](const QString& word) { return stored.contains(word); }));
                arrival.mostWords = std::max(arrival.mostWords, held);
                if (held == int(arrival.words.size())) {
                    arrival.readAt = capturedAt;
                    arrival.storedAfterMs = m_clock.elapsed() - arrival.arrivedMs;
                    break;
                }
            }
        }
    }

    // Each pager's pages shown while the program recorded, judged by their
    // words against every word stored under its window's title.
    void judgePages(BusyFigures& figures) const
    {
        std::map<QString, QSet<QString>> stored;
        for (const auto& [title, text] : m_moments) {
            QSet<QString>& words = stored[title];
            for (const QString& word : judgedWords(text))
                words.insert(word);
        }
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            const std::vector<Terminal::Page> pages = m_windows[w]->pages();
            if (pages.empty())
                continue;
            WindowFigures& f = figures.windows[w];
            const QSet<QString>& held = stored[f.title];
            f.pagesJudged = 0;
            for (const Terminal::Page& page : pages) {
                if (page.words.isEmpty() || (page.goneMs >= 0 && page.goneMs <= m_captureStartedMs))
                    continue;
                int found = 0;
                for (const QString& word : page.words) {
                    if (held.contains(word))
                        ++found;
                    else
                        f.wordsMissed << word;
                }
                ++*f.pagesJudged;
                f.pageWords += int(page.words.size());
                f.pageWordsFound += found;
                if (2 * found > int(page.words.size())) {
                    ++f.pagesFoundByWords;
                    f.foundPagesWords += int(page.words.size());
                    f.foundPagesWordsFound += found;
                }
            }
        }
    }

    qint64 captureRows(const QDateTime& from, const QDateTime& to)
    {
        return m_store->read([&](Connection& reader) {
            Statement rows = reader.prepare("SELECT count(*) FROM capture WHERE capturedAt >= ?1 AND capturedAt < ?2");
            rows.bind(1, from);
            rows.bind(2, to);
            rows.step();
            return rows.get<qint64>(0);
        });
    }

    // Every line that was on screen while the program recorded, looked for
    // by its words as one phrase (each word alone would be found on any
    // screen that shows it in another line), and a required printed line
    // also by its own word.
    void searchLines(BusyFigures& figures, qint64 endMs)
    {
        struct Asked {
            std::size_t window;
            std::size_t line;
            bool byOwnWord;
        };
        QStringList queries;
        std::vector<Asked> asked;
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            const std::vector<ShownLine>& lines = m_windows[w]->lines();
            for (std::size_t l = 0; l < lines.size(); ++l) {
                if (!looksFor(m_windows[w]->plan()) || lines[l].words.isEmpty() || !recorded(lines[l]))
                    continue;
                queries << u'"' + lines[l].words.join(u' ') + u'"';
                asked.push_back({w, l, false});
                if (!lines[l].ownWord.isEmpty() && required(lines[l], endMs)) {
                    queries << lines[l].ownWord;
                    asked.push_back({w, l, true});
                }
            }
        }
        const std::vector<QSet<QString>> titles = searchTitles(queries);
        std::map<std::pair<std::size_t, std::size_t>, bool> foundHere;
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            const Terminal& window = *m_windows[w];
            WindowFigures f;
            f.title = window.plan().title;
            if (window.plan().shows == WindowPlan::Shows::printedLines)
                f.requiredFoundByOwnWord = 0;
            f.fileShown = window.plan().shows != WindowPlan::Shows::printedLines;
            for (const ShownLine& line : window.lines())
                f.linesPut += looksFor(window.plan()) && line.shownMs >= 0 && !line.words.isEmpty() ? 1 : 0;
            figures.windows.push_back(f);
        }
        for (std::size_t q = 0; q < asked.size(); ++q) {
            const Asked& a = asked[q];
            const ShownLine& line = m_windows[a.window]->lines()[a.line];
            WindowFigures& f = figures.windows[a.window];
            const bool here = titles[q].contains(f.title);
            if (a.byOwnWord) {
                if (!titles[q].isEmpty())
                    ++*f.requiredFoundByOwnWord;
                continue;
            }
            foundHere[{a.window, a.line}] = here;
            ++f.linesRecorded;
            if (required(line, endMs)) {
                ++f.linesRequired;
                f.requiredFound += here ? 1 : 0;
                f.requiredFoundElsewhere += !here && !titles[q].isEmpty() ? 1 : 0;
                if (!here)
                    f.requiredMissed << line.words.join(u' ');
            } else {
                ++f.briefLines;
                f.briefFound += here ? 1 : 0;
            }
        }
        // A page is found when more than half of its lines are.
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            const Terminal& window = *m_windows[w];
            if (window.plan().shows != WindowPlan::Shows::pager)
                continue;
            WindowFigures& f = figures.windows[w];
            f.pagesShown = 0;
            const int rows = window.textRows();
            for (std::size_t first = 0; first < window.lines().size(); first += std::size_t(rows)) {
                int looked = 0, found = 0;
                for (std::size_t l = first; l < std::min(first + std::size_t(rows), window.lines().size()); ++l) {
                    if (const auto it = foundHere.find({w, l}); it != foundHere.end()) {
                        ++looked;
                        found += it->second ? 1 : 0;
                    }
                }
                if (looked == 0)
                    continue;
                ++*f.pagesShown;
                f.pagesFound += 2 * found > looked ? 1 : 0;
            }
        }
    }

    // On screen at some time while the program recorded.
    bool recorded(const ShownLine& line) const { return line.shownMs >= 0 && (line.goneMs < 0 || line.goneMs > m_captureStartedMs); }
    // On screen while the program recorded for a batch at least.
    bool required(const ShownLine& line, qint64 endMs) const
    {
        const qint64 gone = line.goneMs < 0 ? endMs : line.goneMs;
        return recorded(line) && gone - std::max(line.shownMs, m_captureStartedMs) >= kRequiredOnScreenMilliseconds;
    }

    // The window titles of the moments `tavrik search` finds for each query,
    // a few searches at a time.
    std::vector<QSet<QString>> searchTitles(const QStringList& queries) const
    {
        std::vector<QSet<QString>> titles(std::size_t(queries.size()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRIK_API_CONFIG"), apiConfig());
        struct Running {
            std::unique_ptr<QProcess> cli;
            std::size_t query;
            QElapsedTimer started;
        };
        std::vector<Running> running;
        std::size_t next = 0;
        while (next < std::size_t(queries.size()) || !running.empty()) {
            while (running.size() < std::size_t(kSearchesAtOnce) && next < std::size_t(queries.size())) {
                Running search{std::make_unique<QProcess>(), next, {}};
                search.cli->setProcessEnvironment(environment);
                search.cli->setStandardErrorFile(QProcess::nullDevice());
                search.cli->start(QStringLiteral(TAVRIK_CLI_PATH),
                                  {QStringLiteral("search"), queries[qsizetype(next)], QStringLiteral("--limit"),
                                   QString::number(kHitsPerSearch), QStringLiteral("--json")});
                search.started.start();
                running.push_back(std::move(search));
                ++next;
            }
            for (auto it = running.begin(); it != running.end();) {
                if (it->cli->state() != QProcess::NotRunning && it->started.elapsed() < 20'000) {
                    ++it;
                    continue;
                }
                if (it->cli->state() == QProcess::NotRunning) {
                    for (const QJsonValue& hit : QJsonDocument::fromJson(it->cli->readAllStandardOutput()).array())
                        titles[it->query].insert(hit.toObject().value(QStringLiteral("title")).toString());
                } else {
                    std::fprintf(stderr, "bench_busy_screen: a search took over 20 s: %s\n", qPrintable(queries[qsizetype(it->query)]));
                    it->cli->kill();
                    it->cli->waitForFinished(3000);
                }
                it = running.erase(it);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return titles;
    }

    // Each window's moments over the run, and those holding a word that only
    // another window's lines hold.
    void countMoments(BusyFigures& figures)
    {
        static const QRegularExpression kWord(QStringLiteral("[a-z0-9]+"));
        std::vector<QSet<QString>> own(m_windows.size());
        for (std::size_t w = 0; w < m_windows.size(); ++w) {
            for (const ShownLine& line : m_windows[w]->lines()) {
                for (const QString& word : line.words)
                    own[w].insert(word);
            }
        }
        m_moments = m_store->read([&](Connection& reader) {
            std::vector<std::pair<QString, QString>> all;
            Statement moments = reader.prepare("SELECT windowTitle, text FROM capture WHERE source != 'clipboard'");
            while (moments.step())
                all.emplace_back(moments.get<QString>(0), moments.get<QString>(1));
            return all;
        });
        for (const auto& [title, text] : m_moments) {
            const auto window =
                std::find_if(figures.windows.begin(), figures.windows.end(), [&](const WindowFigures& f) { return f.title == title; });
            if (window == figures.windows.end()) {
                ++figures.momentsUnderNoWindow;
                continue;
            }
            ++window->moments;
            const std::size_t w = std::size_t(window - figures.windows.begin());
            QStringList stray;
            for (auto it = kWord.globalMatch(text.toLower()); it.hasNext();) {
                const QString word = it.next().captured();
                for (std::size_t o = 0; o < own.size(); ++o) {
                    if (o != w && own[o].contains(word) && !own[w].contains(word))
                        stray << word;
                }
            }
            window->momentsWithOthersWords += stray.isEmpty() ? 0 : 1;
            if (window->strayWords.isEmpty())
                window->strayWords = stray.join(u' ');
        }
    }

    // Each required line not found, beside the stored text of its window
    // that holds most of its words in a row of as many words: a misreading
    // or a line never stored. And another window's words in a moment.
    void logMisses(const BusyFigures& figures) const
    {
        static const QRegularExpression kToken(QStringLiteral("\\S+"));
        for (const WindowFigures& w : figures.windows) {
            if (!w.wordsMissed.isEmpty())
                std::fprintf(stderr, "--- \"%s\": words of its pages not found ---\n%s\n", qPrintable(w.title),
                             qPrintable(w.wordsMissed.join(u' ')));
            if (!w.strayWords.isEmpty())
                std::fprintf(stderr, "--- \"%s\": another window's words in a moment: %s\n", qPrintable(w.title), qPrintable(w.strayWords));
            if (w.requiredMissed.isEmpty())
                continue;
            std::fprintf(stderr, "--- \"%s\": required lines not found, and the closest stored text ---\n", qPrintable(w.title));
            for (const QString& phrase : w.requiredMissed) {
                const QStringList words = phrase.split(u' ');
                QStringList closest;
                qsizetype best = 0;
                for (const auto& [title, text] : m_moments) {
                    if (title != w.title)
                        continue;
                    QStringList tokens;
                    for (auto it = kToken.globalMatch(text.toLower()); it.hasNext();)
                        tokens << it.next().captured();
                    for (qsizetype at = 0; at + words.size() <= tokens.size(); ++at) {
                        const QStringList run = tokens.mid(at, words.size());
                        const qsizetype held = std::count_if(words.begin(), words.end(), [&](const QString& word) {
                            return std::any_of(run.begin(), run.end(), [&](const QString& token) { return token.contains(word); });
                        });
                        if (held > best) {
                            best = held;
                            closest = run;
                        }
                    }
                }
                std::fprintf(stderr, "  %s\n    %s\n", qPrintable(phrase),
                             best > 0 ? qPrintable(closest.join(u' ')) : "(no stored text holds any of its words)");
            }
        }
    }

    // The frames of one outcome in the program's reports of the frames that
    // stored nothing, logged in `text`; none when it logged none.
    static double nothingStored(const QString& text, const QString& outcome)
    {
        const QRegularExpression counted(QStringLiteral("Frames that stored nothing in the last minute:.*\\b%1 \\+(\\d+)").arg(outcome));
        qint64 frames = 0;
        for (auto it = counted.globalMatch(text); it.hasNext();)
            frames += it.next().captured(1).toLongLong();
        return double(frames);
    }

    // Each kind of thread's share of one core over the minute, the largest
    // first; the process's `cpuUsed` also counts threads that ended in it.
    static void logThreads(const std::map<qint64, ThreadCpu>& before, const std::map<qint64, ThreadCpu>& after, double cpuUsed,
                           double seconds)
    {
        std::map<QString, std::pair<int, double>> byName;
        double living = 0;
        for (const auto& [tid, thread] : after) {
            const auto earlier = before.find(tid);
            auto& [count, used] = byName[thread.name];
            const double grown = thread.seconds - (earlier != before.end() ? earlier->second.seconds : 0);
            ++count;
            used += grown;
            living += grown;
        }
        std::vector<std::pair<double, QString>> shares;
        for (const auto& [name, figures] : byName)
            shares.emplace_back(100.0 * figures.second / seconds, QStringLiteral("%1 (%2)").arg(name).arg(figures.first));
        std::sort(shares.rbegin(), shares.rend());
        std::fprintf(stderr, "--- threads over the minute: %% of one core (threads of that name) ---\n");
        for (const auto& [share, name] : shares) {
            if (share > 0)
                std::fprintf(stderr, "%6.2f %s\n", share, qPrintable(name));
        }
        std::fprintf(stderr, "%6.2f threads that ended in the minute\n", 100.0 * std::max(0.0, cpuUsed - living) / seconds);
    }

    const BusyCase& m_case;
    PrivateXDisplay m_display; // outlives everything shown on it
    QTemporaryDir m_folder;
    QElapsedTimer m_clock; // the run's: lines' times and the start of capture
    std::vector<std::unique_ptr<Terminal>> m_windows;
    QProcess m_app;
    QString m_log;
    std::unique_ptr<Database> m_store;
    std::vector<std::pair<QString, QString>> m_moments; // title and text of every moment, once the run is over
    int m_pointerStep = 1;
    QElapsedTimer m_lastTouch;
    qint64 m_captureStartedMs = 0; // the program's report of stored nothing runs on a minute from then
    QElapsedTimer m_beat; // the windows' beat, from the warm-up on
    std::vector<qint64> m_nextStepMs;
    // A line that arrived as the still minute began, and when it was found.
    struct Arrival {
        std::size_t window = 0;
        QStringList words; // by the judging rule
        QDateTime at; // wall clock, as moments are stamped
        qint64 arrivedMs = 0; // the run's clock
        std::optional<QDateTime> readAt = std::nullopt; // the capture of the first moment holding every word
        std::optional<qint64> storedAfterMs = std::nullopt;
        int mostWords = 0;
    };
    std::vector<Arrival> m_arrivals;
};

// The tools `busyCase` needs, or the first one missing.
QString missingTool(const BusyCase& busyCase)
{
    QStringList tools{QStringLiteral("xterm"), QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xdotool")};
    for (const WindowPlan& plan : busyCase.windows) {
        if (plan.shows == WindowPlan::Shows::editor)
            tools << QStringLiteral("vim");
        if (plan.shows == WindowPlan::Shows::pager)
            tools << QStringLiteral("less");
    }
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

struct Outcome {
    QString error; // why the run gave no figures
    BusyFigures busy;
};

Outcome runCase(const BusyCase& busyCase)
{
    Outcome outcome;
    if (const QString missing = missingTool(busyCase); !missing.isEmpty()) {
        outcome.error = missing + QStringLiteral(" is missing; scripts/setup-deps installs it");
        return outcome;
    }
    BusyRun run(busyCase);
    outcome.error = run.start();
    if (!outcome.error.isEmpty())
        return outcome;
    outcome.busy = run.measure();
    if (!run.stillRecording())
        outcome.error = QStringLiteral("capture stopped during the run:\n") + run.log();
    return outcome;
}

void printFigures(const BusyCase& busyCase, const BusyFigures& f)
{
    std::printf("%s: %s\n", busyCase.name, busyCase.description);
    std::printf("  CPU %.2f %% of one core over the report's minute (target %.0f %%); memory mean %.1f MB, peak %.1f MB (target %.0f MB)\n",
                f.cpuPercent, busyCase.cpuTargetPercent, f.residentMeanMB, f.residentPeakMB, busyCase.residentTargetMB);
    std::printf("  in that minute: %d moments stored, %.0f frames deferred for the recognition budget, %.0f throttled\n", f.moments,
                f.deferredPerMinute, f.throttledPerMinute);
    if (f.glyphHitPercent)
        std::printf("  glyph cache: %.1f %% of the cells looked up were known\n", *f.glyphHitPercent);
    else
        std::printf("  glyph cache: hit rate n/a (the program reports no glyph cache figures)\n");
    if (f.recogniser)
        std::printf("  recogniser: %.1f %% of the program's CPU samples in that minute (%lld of %lld, each 10 ms of its CPU in user space, "
                    "in Tesseract's or Leptonica's code), %.2f %% of one core\n",
                    f.recogniser->sharePercent, static_cast<long long>(f.recogniser->samples),
                    static_cast<long long>(f.recogniser->allSamples), f.recogniser->corePercent);
    else
        std::printf("  recogniser: share n/a (%s)\n", qPrintable(f.recogniserMissing));
    for (std::size_t i = 0; i < f.windows.size(); ++i) {
        const WindowFigures& w = f.windows[i];
        const WindowPlan& plan = busyCase.windows[i];
        if (plan.hidden) {
            std::printf("  \"%s\", wholly under the front window: %d moments stored under its title over the run\n", qPrintable(w.title),
                        w.moments);
            continue;
        }
        if (plan.resizes) {
            std::printf("  \"%s\": resized %d times in the measured minute; its lines are not looked for\n", qPrintable(w.title),
                        w.stepsInMinute);
            continue;
        }
        std::printf("  \"%s\": %d lines put on screen, %d while the program recorded; %d stayed on screen %d s or longer and are "
                    "required: %d found under \"%s\" (target all), %d found only under another window",
                    qPrintable(w.title), w.linesPut, w.linesRecorded, w.linesRequired, kDrainSeconds, w.requiredFound, qPrintable(w.title),
                    w.requiredFoundElsewhere);
        if (w.requiredFoundByOwnWord)
            std::printf(", %d found by their number alone", *w.requiredFoundByOwnWord);
        if (w.requiredFoundAtDrain)
            std::printf("; %d of the found within %d s of the screen going still, the others within a further %d s, once the "
                        "recognition budget allowed",
                        *w.requiredFoundAtDrain, kDrainSeconds, kCatchUpSeconds);
        std::printf("\n");
        if (w.fileShown)
            std::printf("    lines of the file are looked for when they hold %d words or more and the file holds them nowhere else in "
                        "that order\n",
                        kFewestSearchedWords);
        if (w.briefLines > 0)
            std::printf("    %d %s off screen in under %d s, not required; %d of them found under \"%s\"\n", w.briefLines,
                        w.briefLines == 1 ? "line went" : "lines went", kDrainSeconds, w.briefFound, qPrintable(w.title));
        if (w.pagesShown)
            std::printf("    pages found by search: %d of %d shown while the program recorded (%.0f %%; a page counts when more than half "
                        "its lines are found under \"%s\")\n",
                        w.pagesFound, *w.pagesShown, 100.0 * w.pagesFound / std::max(1, *w.pagesShown), qPrintable(w.title));
        if (w.pagesJudged) {
            std::printf("    words of its pages found: %d of %d (%.1f %%", w.pageWordsFound, w.pageWords,
                        100.0 * w.pageWordsFound / std::max(1, w.pageWords));
            if (busyCase.wordsTargetPercent)
                std::printf(", target %.0f %%", *busyCase.wordsTargetPercent);
            std::printf("), over the %d pages shown while the program recorded: each word the file holds once, found when the text "
                        "stored under \"%s\" holds it, by the benchmark's own rule of words\n",
                        *w.pagesJudged, qPrintable(w.title));
            std::printf("    pages found by their words: %d of %d (%.1f %%", w.pagesFoundByWords, *w.pagesJudged,
                        100.0 * w.pagesFoundByWords / std::max(1, *w.pagesJudged));
            if (busyCase.pagesTargetPercent)
                std::printf(", target %.0f %%", *busyCase.pagesTargetPercent);
            std::printf("; a page counts when more than half its words are found); on the pages found, %d of their %d words "
                        "(%.1f %%)\n",
                        w.foundPagesWordsFound, w.foundPagesWords, 100.0 * w.foundPagesWordsFound / std::max(1, w.foundPagesWords));
        }
        if (w.arrival) {
            const WindowFigures::Arrival& a = *w.arrival;
            if (a.readAfterSeconds && a.storedAfterSeconds)
                std::printf("    the line that arrived as the screen went still: all %d of its words in a moment of a frame captured "
                            "%.1f s after it arrived (target %.0f s), in the store %.0f s after it arrived\n",
                            a.words, *a.readAfterSeconds, kArrivalTargetSeconds, *a.storedAfterSeconds);
            else
                std::printf("    the line that arrived as the screen went still: not found %.0f s after it arrived (target: read within "
                            "%.0f s); at most %d of its %d words in one moment under \"%s\" captured since\n",
                            a.waitedSeconds, kArrivalTargetSeconds, a.mostWordsInAMoment, a.words, qPrintable(w.title));
        }
        if (f.windows.size() > 1)
            std::printf("    %d moments stored under \"%s\" over the run, %d of them holding a word of another window's lines (target 0)\n",
                        w.moments, qPrintable(w.title), w.momentsWithOthersWords);
    }
    if (f.momentsUnderNoWindow > 0)
        std::printf("  %d moments stored under a title of no terminal\n", f.momentsUnderNoWindow);
    std::fflush(stdout);
}

void setCounters(benchmark::State& state, const BusyCase& busyCase, const BusyFigures& f)
{
    state.counters["busy_cpu_pct"] = f.cpuPercent;
    state.counters["target_busy_cpu_pct"] = busyCase.cpuTargetPercent;
    state.counters["busy_rss_MB_mean"] = f.residentMeanMB;
    state.counters["busy_rss_MB_peak"] = f.residentPeakMB;
    state.counters["target_busy_rss_MB_peak"] = busyCase.residentTargetMB;
    state.counters["moments"] = f.moments;
    state.counters["ocr_deferred_per_min"] = f.deferredPerMinute;
    state.counters["throttled_per_min"] = f.throttledPerMinute;
    if (f.glyphHitPercent)
        state.counters["glyph_cache_hit_pct"] = *f.glyphHitPercent;
    if (f.recogniser) {
        state.counters["recogniser_share_pct"] = f.recogniser->sharePercent;
        state.counters["recogniser_cpu_pct"] = f.recogniser->corePercent;
    }
    int printed = 0;
    for (std::size_t i = 0; i < f.windows.size(); ++i) {
        const WindowFigures& w = f.windows[i];
        const WindowPlan& plan = busyCase.windows[i];
        // One window's figures go by their plain names, several windows' by their titles.
        const std::string prefix = f.windows.size() > 1 ? w.title.toStdString() + "_" : std::string();
        if (plan.hidden) {
            state.counters[prefix + "moments"] = w.moments;
            continue;
        }
        if (plan.resizes) {
            state.counters[prefix + "resizes_per_min"] = w.stepsInMinute;
            continue;
        }
        printed += w.linesPut;
        state.counters[prefix + "lines_required"] = w.linesRequired;
        state.counters[prefix + "lines_found"] = w.requiredFound;
        state.counters["min_" + prefix + "lines_found"] = w.linesRequired;
        if (w.requiredFoundAtDrain)
            state.counters[prefix + "lines_found_at_drain"] = *w.requiredFoundAtDrain;
        state.counters[prefix + "lines_found_elsewhere"] = w.requiredFoundElsewhere;
        if (w.requiredFoundByOwnWord)
            state.counters[prefix + "lines_found_by_number"] = *w.requiredFoundByOwnWord;
        if (w.briefLines > 0) {
            state.counters[prefix + "brief_lines"] = w.briefLines;
            state.counters[prefix + "brief_lines_found"] = w.briefFound;
        }
        if (w.pagesShown) {
            state.counters[prefix + "pages_shown"] = *w.pagesShown;
            state.counters[prefix + "pages_found"] = w.pagesFound;
            state.counters[prefix + "pages_found_pct"] = 100.0 * w.pagesFound / std::max(1, *w.pagesShown);
        }
        if (w.pagesJudged) {
            state.counters[prefix + "page_words"] = w.pageWords;
            state.counters[prefix + "page_words_found_pct"] = 100.0 * w.pageWordsFound / std::max(1, w.pageWords);
            state.counters[prefix + "pages_found_by_words_pct"] = 100.0 * w.pagesFoundByWords / std::max(1, *w.pagesJudged);
            state.counters[prefix + "found_pages_words_found_pct"] = 100.0 * w.foundPagesWordsFound / std::max(1, w.foundPagesWords);
            if (busyCase.wordsTargetPercent)
                state.counters["min_" + prefix + "page_words_found_pct"] = *busyCase.wordsTargetPercent;
            if (busyCase.pagesTargetPercent)
                state.counters["min_" + prefix + "pages_found_by_words_pct"] = *busyCase.pagesTargetPercent;
        }
        if (w.arrival) {
            state.counters[prefix + "arrived_line_found"] = w.arrival->readAfterSeconds ? 1 : 0;
            state.counters["min_" + prefix + "arrived_line_found"] = 1;
            if (w.arrival->readAfterSeconds) {
                state.counters[prefix + "arrived_line_read_s"] = *w.arrival->readAfterSeconds;
                state.counters["target_" + prefix + "arrived_line_read_s"] = kArrivalTargetSeconds;
            }
        }
        if (f.windows.size() > 1) {
            state.counters[prefix + "moments_with_other_words"] = w.momentsWithOthersWords;
            state.counters["target_" + prefix + "moments_with_other_words"] = 0;
        }
    }
    state.counters["lines_printed"] = printed;
}

void runBusyCase(benchmark::State& state, const BusyCase* busyCase)
{
    const Outcome outcome = runCase(*busyCase);
    for (auto _ : state) {
        if (!outcome.error.isEmpty()) {
            state.SkipWithError(outcome.error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(kMeasuredSeconds);
    }
    printFigures(*busyCase, outcome.busy);
    setCounters(state, *busyCase, outcome.busy);
}

} // namespace

int main(int argc, char** argv)
{
    // Into a private session first, so no run touches the user's keyring or screen.
    if (!inPrivateSession()) {
        restartInside(TAVRIK_WITH_KEYRING, argc, argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    for (const BusyCase& busyCase : busyCases())
        benchmark::RegisterBenchmark(busyCase.name, runBusyCase, &busyCase)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
