// The PDF of a 2,000-line meeting (summary, decisions, action items and a
// transcript with some translations) built and written to a file, on the main
// thread as in the application. Target: 1.5 s. Figures are printed, never
// asserted.
#include "Latency.h"

#include "database/Records.h"
#include "ui/home/PdfExport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdlib>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

const QDateTime kStart(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc());

void BM_MeetingPdfBuiltAndWritten(benchmark::State& state)
{
    MeetingRecord meeting;
    meeting.title = QStringLiteral("Quarterly planning");
    meeting.startedAt = kStart;
    meeting.endedAt = kStart.addSecs(3 * 3600);
    meeting.summary = QStringLiteral("We planned the quarter: budget, hiring and the launch date.");
    meeting.decisions = QStringLiteral("- Ship on Friday\n- Hire a designer\n- Move the review to Monday");
    meeting.actionItems = QStringLiteral("- Send the notes\n- Book the room\n- Draft the budget");
    meeting.speakerNames = QStringLiteral("{\"others-1\":\"Ana Lima\",\"others-2\":\"Bea Kaya\"}");
    QList<TranscriptSegment> lines;
    QHash<std::int64_t, QString> translations;
    const QString speakers[] = {QStringLiteral("you"), QStringLiteral("others-1"), QStringLiteral("others-2")};
    for (int i = 0; i < 2000; ++i) {
        TranscriptSegment line;
        line.id = i + 1;
        line.at = kStart.addSecs(i * 5);
        line.speaker = speakers[i % 3];
        line.text =
            QStringLiteral("Line %1: we went over the numbers again and agreed that the second half needs a closer look.").arg(i + 1);
        lines.append(line);
        if (i % 10 == 0)
            translations.insert(i + 1, QStringLiteral("Zeile %1, übersetzt.").arg(i + 1));
    }
    const PdfContext context{kStart.addDays(4), QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meeting.pdf"));

    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto document = meetingPDF(meeting, lines, translations, context);
        const bool written = writePDF(*document, path);
        millis.push_back(millisSince(start));
        if (!written)
            state.SkipWithError("the PDF was not written");
    }
    reportLatency(state, millis, 1500);
}
BENCHMARK(BM_MeetingPdfBuiltAndWritten)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Text layout needs a GUI application; no display is used.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
