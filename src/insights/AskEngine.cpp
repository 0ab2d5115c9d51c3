#include "insights/AskEngine.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/FtsQuery.h"
#include "database/HistoryStore.h"
#include "insights/ActivityFacts.h"
#include "insights/TimeRange.h"
#include "models/Embedder.h"
#include "models/Summarizer.h"

#include <QSet>

namespace tavrik::AskEngine {

namespace {

constexpr int kTextCaptureHits = 8;
constexpr int kMeaningCaptureHits = 6;
constexpr int kTextHitsAhead = 5;
constexpr int kCaptureHits = 10;
constexpr int kTranscriptHits = 4;
constexpr int kTextDocumentHits = 3;
constexpr int kMeaningDocumentHits = 2;
constexpr int kMemories = 10;
constexpr float kDefaultMinimumScore = 0.2f;
constexpr float kMargin = 0.15f;
constexpr int kBodyCharacters = 1200;

// A failed search finds nothing.
template <typename Search>
QList<SearchHit> found(Search&& search)
{
    try {
        return search();
    } catch (...) {
        return {};
    }
}

QString dateAndTime(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone)
{
    const QDateTime local = moment.toTimeZone(timeZone);
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

bool isDocument(const SearchHit& hit)
{
    return hit.id <= -SearchHit::kDocumentIDOffset && hit.bundleID == SearchHit::kFileBundleID;
}

QString withoutMarks(QString text)
{
    text.remove(QChar(SearchHit::kMatchStart));
    text.remove(QChar(SearchHit::kMatchEnd));
    return text;
}

} // namespace

QString periodPhrase(const Window& period, const QLocale& locale, const QTimeZone& timeZone)
{
    return QStringLiteral(" between ") + dateAndTime(period.first, locale, timeZone) + QStringLiteral(" and ")
        + dateAndTime(period.second, locale, timeZone);
}

QString noMemoriesAnswer(const std::optional<Window>& period, const QLocale& locale, const QTimeZone& timeZone)
{
    return QStringLiteral("I have no memories") + (period ? periodPhrase(*period, locale, timeZone) : QString())
        + QStringLiteral(" that match this. Recording may have been paused, or it happened outside what I keep.");
}

Outcome ask(const QString& question, const std::optional<Window>& window, const QList<SearchHit>& fallbackHits, Database& database,
            const QStringList& profileNotes, const Services& services)
{
    const QTimeZone& zone = services.calendar.timeZone;
    std::optional<Window> period = window;
    if (!period) {
        if (const std::optional<TimeRange> named = parseTimeRange(question, services.clock.now(), services.calendar))
            period = Window{named->lowerBound, named->upperBound};
    }
    const std::optional<QDateTime> from = period ? std::optional(period->first) : std::nullopt;
    const std::optional<QDateTime> to = period ? std::optional(period->second) : std::nullopt;
    const std::optional<QString> terms = ftsAnyTermQuery(question);

    QList<SearchHit> textHits;
    if (terms || period) {
        textHits =
            found([&] { return database.captures().searchCapturesRanked(terms ? question : QString(), from, to, kTextCaptureHits); });
    }

    // Search by meaning: on, installed, and the question embedded.
    std::optional<std::vector<float>> vector;
    QString modelTag;
    float minimumScore = kDefaultMinimumScore;
    if (services.embedder && services.embedder->configuredChoice().enabled && services.installedEmbedding) {
        if (const std::optional<InstalledModel> installed = services.installedEmbedding()) {
            minimumScore = installed->package.minimumScore;
            modelTag = services.embedder->current().model;
            vector = services.embedder->embedQuery(question);
        }
    }
    SearchFilter filter;
    if (period)
        filter.bounds = SearchFilter::Bounds{period->first, period->second};

    QList<SearchHit> captureHits = textHits;
    if (vector) {
        QSet<std::int64_t> textIDs;
        for (const SearchHit& hit : textHits)
            textIDs.insert(hit.id);
        QList<SearchHit> meaning;
        for (const SearchHit& hit : found([&] {
                 return database.embeddings().semanticSearchCaptures(*vector, modelTag, filter, kMeaningCaptureHits, minimumScore, kMargin,
                                                                     services.clock);
             })) {
            if (!textIDs.contains(hit.id))
                meaning.append(hit);
        }
        captureHits = textHits.mid(0, kTextHitsAhead) + meaning + textHits.mid(kTextHitsAhead);
    }
    captureHits = captureHits.mid(0, kCaptureHits);

    QList<SearchHit> transcriptHits =
        found([&] { return database.captures().searchTranscriptsRanked(question, filter, kTranscriptHits, services.clock); });
    if (transcriptHits.size() < kTranscriptHits && vector) {
        QSet<std::int64_t> known;
        for (const SearchHit& hit : transcriptHits)
            known.insert(hit.id);
        const qsizetype room = kTranscriptHits - transcriptHits.size();
        qsizetype added = 0;
        for (const SearchHit& hit : found([&] {
                 return database.embeddings().semanticSearchTranscripts(*vector, modelTag, filter, kTranscriptHits, minimumScore, kMargin,
                                                                        services.clock);
             })) {
            if (added < room && !known.contains(hit.id)) {
                transcriptHits.append(hit);
                ++added;
            }
        }
    }

    QList<SearchHit> documentHits;
    if (!period) {
        documentHits = found([&] { return database.documents().searchFiles(question, SearchFilter{}, kTextDocumentHits, services.clock); });
        if (documentHits.isEmpty() && vector) {
            documentHits = found(
                [&] { return database.documents().semanticSearchFiles(*vector, modelTag, kMeaningDocumentHits, minimumScore, kMargin); });
        }
    }

    if (captureHits.isEmpty()) {
        if (!fallbackHits.isEmpty())
            captureHits = fallbackHits;
        else if (period)
            captureHits = found([&] { return database.captures().searchCapturesRanked(QString(), from, to, kTextCaptureHits); });
    }

    const qsizetype captureQuota = kMemories - std::min<qsizetype>(transcriptHits.size(), kTranscriptHits)
        - std::min<qsizetype>(documentHits.size(), kTextDocumentHits);
    const QList<SearchHit> memories = documentHits + captureHits.mid(0, std::max<qsizetype>(0, captureQuota)) + transcriptHits;

    const std::optional<QString> facts =
        ActivityFacts::forQuestion(question, window, database, services.clock, services.calendar, services.locale);

    Outcome outcome;
    outcome.window = period;
    if (memories.isEmpty() && !facts) {
        outcome.answer = noMemoriesAnswer(period, services.locale, zone);
        return outcome;
    }

    QList<Summarizer::Memory> lines;
    for (qsizetype i = 0; i < memories.size(); ++i) {
        const SearchHit& hit = memories[i];
        Summarizer::Memory line;
        line.number = int(i + 1);
        if (isDocument(hit)) {
            try {
                line.text = database.documents().fileExcerpt(-hit.id - SearchHit::kDocumentIDOffset, question, kBodyCharacters);
            } catch (...) {
            }
            line.label = QStringLiteral("file \"") + hit.windowTitle + QStringLiteral("\", modified ")
                + services.locale.toString(hit.capturedAt.toTimeZone(zone).date(), QStringLiteral("MMM d, yyyy"));
        } else {
            line.label = hit.appName + QStringLiteral(", ") + dateAndTime(hit.capturedAt, services.locale, zone);
            if (hit.bundleID == SearchHit::kMeetingBundleID) {
                line.text = withoutMarks(hit.snippet);
            } else {
                try {
                    line.text = graphemePrefix(database.captures().captureText(hit.id).value_or(QString()), kBodyCharacters);
                } catch (...) {
                }
            }
        }
        lines.append(line);
    }

    QStringList context;
    if (period) {
        context.append(QStringLiteral("The question is about the period ") + dateAndTime(period->first, services.locale, zone)
                       + QStringLiteral(" – ") + dateAndTime(period->second, services.locale, zone) + QLatin1Char('.'));
    }
    if (facts)
        context.append(*facts);

    outcome.hits = memories;
    outcome.grounded = true;
    outcome.answer = Summarizer::answer(services.model, services.recognizer, question, lines, profileNotes,
                                        context.isEmpty() ? std::nullopt : std::optional(context.join(QLatin1Char('\n'))));
    if (outcome.answer) {
        try {
            database.history().recordAsk(question, *outcome.answer, services.clock);
        } catch (...) {
        }
    }
    return outcome;
}

} // namespace tavrik::AskEngine
