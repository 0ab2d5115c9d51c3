#include "api/APIRouter.h"

#include "api/APIObjects.h"
#include "capture/FrameReader.h"
#include "common/DateForm.h"
#include "common/Json.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/FtsQuery.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/QueryDeadline.h"
#include "database/SqlConsole.h"
#include "database/StatisticsStore.h"
#include "database/TimelineStore.h"
#include "database/WorkflowStore.h"
#include "insights/Commitments.h"

#include <QBuffer>
#include <QImageWriter>

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace tavrik {

namespace {

constexpr int kSearchDefault = 50;
constexpr int kSearchLargest = 500;
constexpr int kSearchTranscripts = 50;
constexpr int kSearchFiles = 20;
constexpr qsizetype kSearchTerms = 32;
constexpr int kSemanticCaptures = 20;
constexpr int kSemanticTranscripts = 10;
constexpr float kSemanticMargin = 0.15f;
constexpr int kCommitmentsDefault = 50;
constexpr int kCommitmentsLargest = 300;
constexpr int kSqlDefault = 200;
constexpr int kSqlLargest = 2000;
constexpr int kJpegQuality = 80;

const QString kNoMemory = QStringLiteral("No such memory.");
const QString kNoMeeting = QStringLiteral("No such meeting.");
const QString kNoPicture = QStringLiteral("No picture for this memory.");
const QString kSqlBody = QStringLiteral("Body must be {\"sql\": \"SELECT …\"}.");
const QString kQRequired = QStringLiteral("q is required.");

// A signed 64-bit decimal with an optional sign, nothing else.
std::optional<std::int64_t> integer(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || (text.size() != bytes.size()))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

bool constantTimeEquals(const QByteArray& given, const SecureBytes& token)
{
    return std::size_t(given.size()) == token.size() && CRYPTO_memcmp(given.constData(), token.data(), token.size()) == 0;
}

nlohmann::json text(const QString& value)
{
    return value.toStdString();
}

std::optional<QString> queryItem(const QMap<QString, QString>& query, const QString& name)
{
    const auto it = query.constFind(name);
    if (it == query.cend())
        return std::nullopt;
    return *it;
}

} // namespace

APIRouter::APIRouter(SecureBytes token, Providers providers, const Clock& clock)
    : m_token(std::move(token))
    , m_providers(std::move(providers))
    , m_clock(clock)
{
}

void APIRouter::addRoute(Route route)
{
    m_routes.push_back(std::move(route));
}

bool APIRouter::isHeavy(const APIRequest& request)
{
    const QStringList components = request.pathComponents();
    if (components.size() < 2 || components[0] != u"v1")
        return false;
    const QString& name = components[1];
    // A custom tool's run and an agent's run wait on the model.
    const bool run = (name == u"tools" || name == u"workflows") && components.size() == 4;
    return name == u"sql" || name == u"screen" || name == u"ask" || run;
}

bool APIRouter::isAuthorized(const APIRequest& request) const
{
    static const QString kBearer = QStringLiteral("Bearer ");
    if (const auto header = request.headers.constFind(QStringLiteral("authorization"));
        header != request.headers.cend() && header->startsWith(kBearer)) {
        if (constantTimeEquals(header->sliced(kBearer.size()).toUtf8(), m_token))
            return true;
    }
    if (const auto item = request.query.constFind(QStringLiteral("token")); item != request.query.cend())
        return constantTimeEquals(item->toUtf8(), m_token);
    return false;
}

APIResponse APIRouter::route(const APIRequest& request) const
{
    if (!isAuthorized(request))
        return APIResponse::error(kUnauthorized, 401);
    const std::shared_ptr<Database> database = m_providers.database ? m_providers.database() : nullptr;
    if (!database)
        return APIResponse::error(kStorageClosed, 500);
    const QStringList components = request.pathComponents();
    if (components.size() < 2 || components[0] != u"v1")
        return APIResponse::error(kUnknownRoute, 404);
    try {
        if (auto reply = builtInRoute(request, components, *database))
            return std::move(*reply);
        const RouteContext context{request, components, *database, *this};
        for (const Route& extra : m_routes) {
            if (auto reply = extra(context))
                return std::move(*reply);
        }
        return APIResponse::error(kUnknownRoute, 404);
    } catch (const DatabaseError& error) {
        return APIResponse::error(error.message(), 500);
    } catch (const std::exception& error) {
        return APIResponse::error(QString::fromUtf8(error.what()), 500);
    }
}

std::optional<APIResponse> APIRouter::builtInRoute(const APIRequest& request, const QStringList& c, Database& db) const
{
    const QString& method = request.method;
    const qsizetype n = c.size();
    const QString& name = c[1];
    const bool get = method == u"GET";

    if (get && n == 2 && name == u"health") {
        const bool model = m_providers.modelAvailable ? m_providers.modelAvailable() : false;
        nlohmann::json health = {{"ok", true}, {"api", 1}, {"recording", false}, {"onDeviceModel", model}};
        // The state the tray shows: "recording" only while the screen is
        // remembered now, else why not and, for the user's pause, until when.
        if (m_providers.recordingState) {
            const RecordingState state = m_providers.recordingState();
            health["recording"] = state.isRecording();
            if (state.reason)
                health["pauseReason"] = rawValue(*state.reason).toStdString();
            if (state.isResumable() && state.until)
                health["pausedUntil"] = DateForm::toApiText(*state.until).toStdString();
        }
        return APIResponse::json(health);
    }
    if (get && n == 2 && name == u"stats")
        return APIResponse::json(APIObjects::statsJSON(db.statistics().storageUsage()));
    if (get && n == 2 && name == u"apps") {
        nlohmann::json apps = nlohmann::json::array();
        for (const AppEntry& app : db.timeline().recentApps())
            apps.push_back(APIObjects::appJSON(app));
        return APIResponse::json(apps);
    }
    if (get && n == 2 && name == u"search")
        return search(request, db);
    if (get && n == 2 && name == u"recent") {
        nlohmann::json hits = nlohmann::json::array();
        const int count = limit(request.query, kSearchDefault, kSearchLargest);
        for (const SearchHit& hit : db.captures().recentCaptures(searchFilter(request.query), count, m_clock))
            hits.push_back(APIObjects::memoryJSON(hit));
        return APIResponse::json(hits);
    }
    if (get && n == 3 && name == u"memories") {
        const auto id = integer(c[2]);
        const auto capture = id ? db.captures().capture(*id) : std::nullopt;
        if (!capture)
            return APIResponse::error(kNoMemory, 404);
        return APIResponse::json(APIObjects::memoryDetailJSON(*id, *capture));
    }
    if (get && n == 3 && name == u"frames")
        return frame(c[2], db);
    if (get && n == 2 && name == u"meetings") {
        nlohmann::json meetings = nlohmann::json::array();
        for (const MeetingRecord& meeting : db.meetings().meetings(limit(request.query, 50, 500)))
            meetings.push_back(APIObjects::meetingJSON(meeting));
        return APIResponse::json(meetings);
    }
    if (get && n == 3 && name == u"meetings") {
        const auto id = integer(c[2]);
        const auto meeting = id ? db.meetings().meeting(*id) : std::nullopt;
        if (!meeting)
            return APIResponse::error(kNoMeeting, 404);
        nlohmann::json object = APIObjects::meetingJSON(*meeting);
        const QMap<QString, QString> names = meeting->speakerNameMap();
        nlohmann::json lines = nlohmann::json::array();
        for (const TranscriptSegment& line : db.meetings().transcript(*id))
            lines.push_back(APIObjects::transcriptLineJSON(line, names));
        object["transcript"] = std::move(lines);
        return APIResponse::json(object);
    }
    if (get && n == 2 && name == u"digests") {
        nlohmann::json digests = nlohmann::json::array();
        for (const DigestRecord& digest : db.history().digests(limit(request.query, 30, 365)))
            digests.push_back(APIObjects::digestJSON(digest));
        return APIResponse::json(digests);
    }
    if (get && n == 2 && name == u"workflows") {
        QMap<std::int64_t, WorkflowRun> runs;
        for (const WorkflowRun& run : db.workflows().latestWorkflowRuns())
            runs.insert(run.workflowID, run);
        nlohmann::json workflows = nlohmann::json::array();
        for (const WorkflowRecord& workflow : db.workflows().workflows())
            workflows.push_back(APIObjects::workflowJSON(workflow, runs));
        return APIResponse::json(workflows);
    }
    if (get && n == 2 && name == u"commitments")
        return commitments(request.query, db);
    if (get && n == 2 && name == u"profile") {
        nlohmann::json notes = nlohmann::json::array();
        for (const ProfileNote& note : db.history().profileNotes())
            notes.push_back(APIObjects::profileJSON(note));
        return APIResponse::json(notes);
    }
    if (method == u"POST" && n == 2 && name == u"sql")
        return sql(request, db);
    return std::nullopt;
}

APIResponse APIRouter::search(const APIRequest& request, Database& db) const
{
    const auto q = queryItem(request.query, QStringLiteral("q"));
    if (!q || q->isEmpty())
        return APIResponse::error(kQRequired, 400);
    const SearchFilter filter = searchFilter(request.query);
    const int count = limit(request.query, kSearchDefault, kSearchLargest);
    // Every term is one more full-text lookup: past the first few, terms only
    // cost time.
    const QString words = FtsQuery::tokenize(*q).mid(0, kSearchTerms).join(u' ');

    QList<SearchHit> hits;
    {
        const QueryDeadline deadline(m_clock, SqlConsole::kTimeLimit);
        try {
            hits = db.captures().searchCaptures(words, filter, count, m_clock);
            hits += db.captures().searchTranscripts(words, filter, std::min(count, kSearchTranscripts), m_clock);
            hits += db.documents().searchFiles(words, filter, std::min(count, kSearchFiles), m_clock);
        } catch (const DatabaseError&) {
            if (!deadline.passed())
                throw;
            return APIResponse::error(QStringLiteral("The search ran longer than %1 seconds and was stopped.")
                                          .arg(std::chrono::duration_cast<std::chrono::seconds>(SqlConsole::kTimeLimit).count()),
                                      500);
        }
    }

    if (m_providers.embedQuery) {
        if (const auto query = m_providers.embedQuery(*q)) {
            // Kind and id together: the kinds are numbered apart, and a bare
            // id would drop a neighbour because another kind shares its number.
            std::set<std::pair<QString, std::int64_t>> seen;
            for (const SearchHit& hit : hits)
                seen.emplace(APIObjects::kindOf(hit), hit.id);
            auto addNew = [&](const QList<SearchHit>& neighbours) {
                for (const SearchHit& hit : neighbours) {
                    if (seen.emplace(APIObjects::kindOf(hit), hit.id).second)
                        hits.append(hit);
                }
            };
            addNew(db.embeddings().semanticSearchCaptures(query->vector, query->model, filter, std::min(count, kSemanticCaptures),
                                                          query->minimumScore, kSemanticMargin, m_clock));
            addNew(db.embeddings().semanticSearchTranscripts(query->vector, query->model, filter, std::min(count, kSemanticTranscripts),
                                                             query->minimumScore, kSemanticMargin, m_clock));
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.capturedAt > b.capturedAt; });
    nlohmann::json out = nlohmann::json::array();
    for (const SearchHit& hit : hits)
        out.push_back(APIObjects::memoryJSON(hit));
    return APIResponse::json(out);
}

APIResponse APIRouter::commitments(const QMap<QString, QString>& query, Database& db) const
{
    const auto kindItem = queryItem(query, QStringLiteral("kind"));
    // Any other kind text, "all" included, lists every kind.
    const std::optional<CommitmentRecord::Kind> kind = kindItem ? commitmentKindFromRaw(*kindItem) : std::nullopt;
    const bool openOnly = query.value(QStringLiteral("open")) == u"1";
    const QString words = query.value(QStringLiteral("q"));
    const int count = limit(query, kCommitmentsDefault, kCommitmentsLargest);
    const std::vector<CommitmentRecord> records =
        db.read([&](Connection& reader) { return CommitmentRecord::query(reader, kind, openOnly, words, count); });
    nlohmann::json out = nlohmann::json::array();
    for (const CommitmentRecord& record : records)
        out.push_back(APIObjects::commitmentJSON(record));
    return APIResponse::json(out);
}

APIResponse APIRouter::sql(const APIRequest& request, Database& db) const
try {
    const auto body = Json::parse(std::string_view(request.body.constData(), std::size_t(request.body.size())));
    if (!body || !body->is_object() || !body->contains("sql") || !(*body)["sql"].is_string())
        return APIResponse::error(kSqlBody, 400);
    int rows = kSqlDefault;
    if (const auto it = body->find("limit"); it != body->end() && it->is_number()) {
        const double value = it->get<double>();
        if (std::isfinite(value) && value == std::floor(value))
            rows = int(std::clamp(value, 0.0, double(kSqlLargest)));
    }
    rows = std::min(rows, kSqlLargest);
    QueryResult result = db.statistics().runReadOnlyQuery(QString::fromStdString((*body)["sql"].get<std::string>()), rows, m_clock);
    nlohmann::json columns = nlohmann::json::array();
    for (const QString& column : result.columns)
        columns.push_back(text(column));
    // Each row's text is let go once it is in the tree, so the result never
    // lives twice in full.
    nlohmann::json out = nlohmann::json::array();
    for (QStringList& row : result.rows) {
        nlohmann::json cells = nlohmann::json::array();
        for (const QString& cell : row)
            cells.push_back(text(cell));
        out.push_back(std::move(cells));
        row = QStringList();
    }
    return APIResponse::json({{"columns", std::move(columns)}, {"rows", std::move(out)}, {"truncated", result.truncated}});
} catch (const SqlConsole::Busy& busy) {
    return APIResponse::error(busy.message(), 503);
}

APIResponse APIRouter::frame(const QString& idText, Database& db) const
{
    const auto id = integer(idText);
    const auto entry = id ? db.timeline().timelineEntry(*id) : std::nullopt;
    if (!entry)
        return APIResponse::error(kNoPicture, 404);
    const std::shared_ptr<FrameReader> reader = m_providers.frameReader ? m_providers.frameReader() : nullptr;
    if (!reader)
        return APIResponse::error(kNoPicture, 404);
    const std::optional<QImage> image = reader->image(entry->frame);
    if (!image || image->isNull())
        return APIResponse::error(kNoPicture, 404);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(*image) || jpeg.isEmpty())
        return APIResponse::error(kNoPicture, 404);
    APIResponse reply;
    reply.body = std::move(jpeg);
    reply.contentType = QStringLiteral("image/jpeg");
    return reply;
}

int APIRouter::limit(const QMap<QString, QString>& query, int defaultValue, int largest)
{
    const auto item = queryItem(query, QStringLiteral("limit"));
    const auto value = item ? integer(*item) : std::nullopt;
    if (!value || *value < 1)
        return defaultValue;
    return int(std::min<std::int64_t>(*value, largest));
}

int APIRouter::projectDays(const QMap<QString, QString>& query)
{
    constexpr int kDefault = 7;
    constexpr int kLargest = 365;
    const auto item = queryItem(query, QStringLiteral("days"));
    const auto value = item ? integer(*item) : std::nullopt;
    if (!value)
        return kDefault;
    return int(std::clamp<std::int64_t>(*value, 1, kLargest));
}

std::optional<QDateTime> APIRouter::parseDate(const QString& text)
{
    if (auto date = DateForm::fromApiText(QStringView(text)))
        return date;
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    for (const QChar ch : text) {
        if (!(ch.isDigit() || ch == u'.' || ch == u'-' || ch == u'+'))
            return std::nullopt;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || std::abs(seconds) > 253402300799.0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), Qt::UTC);
}

std::optional<SearchFilter::Bounds> APIRouter::dateWindow(const std::optional<QString>& from, const std::optional<QString>& to) const
{
    const auto lower = from ? parseDate(*from) : std::nullopt;
    const auto upper = to ? parseDate(*to) : std::nullopt;
    if (!lower && !upper)
        return std::nullopt;
    SearchFilter::Bounds bounds{lower.value_or(QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC)), upper.value_or(m_clock.now())};
    if (bounds.lower > bounds.upper)
        return std::nullopt;
    return bounds;
}

SearchFilter APIRouter::searchFilter(const QMap<QString, QString>& query) const
{
    SearchFilter filter;
    filter.range = DateRange::all;
    filter.bundleID = queryItem(query, QStringLiteral("app"));
    filter.bounds = dateWindow(queryItem(query, QStringLiteral("from")), queryItem(query, QStringLiteral("to")));
    return filter;
}

} // namespace tavrik
