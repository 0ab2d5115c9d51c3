#pragma once

#include "api/APIRequest.h"
#include "api/APIResponse.h"
#include "capture/RecordingState.h"
#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class Database;
class FrameReader;

// Answers every request of the local API except the live stream. Checks run
// in the order token, storage, path, route: an unauthorised request gets 401
// even for a path that does not exist, and an authorised one gets 500 while
// storage is closed, even for /v1/health.
//
// Thread-safe and stateless after construction: the server calls route() on
// its pool threads, many at once. Providers are asked afresh per request.
// Routes whose services live in higher subsystems (ask, tool and workflow
// runs, project context, errors, screen) are added with addRoute() by whoever
// wires those services, before the server starts. Commitments need only the
// store and their query, so they are built in.
class APIRouter {
public:
    static inline const QString kUnauthorized = QStringLiteral("Missing or wrong token. Read it from api.json next to Tavrik's database.");
    static inline const QString kStorageClosed = QStringLiteral("Storage is not open.");
    static inline const QString kUnknownRoute = QStringLiteral("Unknown route.");

    // A query embedded for the semantic neighbours of a search.
    struct SemanticQuery {
        std::vector<float> vector;
        QString model; // the embedder's model tag
        float minimumScore = 0.2f; // from the installed embedding package
    };

    struct Providers {
        std::function<std::shared_ptr<Database>()> database;
        std::function<std::shared_ptr<FrameReader>()> frameReader;
        // What the tray and the home window show about recording; may wait
        // for the main thread. Unset: not recording, no reason told.
        std::function<RecordingState()> recordingState;
        // Whether the current answer model can answer now.
        std::function<bool()> modelAvailable;
        // Nothing when embeddings are off, not installed or fail for this text.
        std::function<std::optional<SemanticQuery>(const QString& text)> embedQuery;
    };

    struct RouteContext {
        const APIRequest& request;
        const QStringList& components; // decoded path pieces, [0] == "v1"
        Database& database;
        const APIRouter& router;
    };
    // Answers when the request is its own, nothing otherwise. May throw; the
    // router turns an exception into 500 with its description.
    using Route = std::function<std::optional<APIResponse>(const RouteContext&)>;

    APIRouter(SecureBytes token, Providers providers, const Clock& clock = Clock::system());

    // Tried after the built-in routes, in the order added. Not thread-safe:
    // call before the router is shared with a server.
    void addRoute(Route route);

    APIResponse route(const APIRequest& request) const;
    // Whether the request may hold its thread for long (the SQL console, the
    // screen routes, ask, a custom tool's run), so the server runs it apart from the quick routes.
    static bool isHeavy(const APIRequest& request);
    // "authorization: Bearer <token>" exactly, else the query item "token";
    // both compared in constant time.
    bool isAuthorized(const APIRequest& request) const;
    const SecureBytes& token() const { return m_token; }
    const Clock& clock() const { return m_clock; }

    // The query item `limit`: missing, not a whole decimal number, or below 1
    // gives the default (SQLite reads a negative LIMIT as no limit at all);
    // otherwise at most `largest`.
    static int limit(const QMap<QString, QString>& query, int defaultValue, int largest);
    // Project-context days: default 7, kept within 1..365 so one request
    // cannot ask for the whole memory.
    static int projectDays(const QMap<QString, QString>& query);
    // An ISO 8601 date-time (fraction and offset allowed) or Unix seconds.
    static std::optional<QDateTime> parseDate(const QString& text);
    // Both absent, or from later than to: no window. A missing from is the
    // distant past, a missing to is now.
    std::optional<SearchFilter::Bounds> dateWindow(const std::optional<QString>& from, const std::optional<QString>& to) const;
    SearchFilter searchFilter(const QMap<QString, QString>& query) const;

private:
    std::optional<APIResponse> builtInRoute(const APIRequest& request, const QStringList& components, Database& database) const;
    APIResponse search(const APIRequest& request, Database& database) const;
    APIResponse sql(const APIRequest& request, Database& database) const;
    APIResponse commitments(const QMap<QString, QString>& query, Database& database) const;
    APIResponse frame(const QString& idText, Database& database) const;

    SecureBytes m_token;
    Providers m_providers;
    const Clock& m_clock;
    std::vector<Route> m_routes;
};

} // namespace tavrik
