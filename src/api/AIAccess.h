#pragma once

#include "api/APIRequest.h"
#include "api/APIResponse.h"
#include "api/APIRouter.h"
#include "api/ScreenEyes.h"
#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

// The policy for AI tools reading the screen, and the screen routes under
// /v1/screen/ that obey it.
//
// The application state pushes the settings in (applySettings) at start-up and
// after every change; each request copies what it needs under the lock and
// lets go before looking at the screen. A request travels: access switch
// (403) -> method and sub-route (404) -> required text (400) -> ScreenEyes
// for the picture and its redacted lines -> reply. The only memory kept
// between requests is the last-seen line texts of the eight most recent keys,
// for the changes route; nothing is written to disk.
class AIAccess {
public:
    struct State {
        bool see = false; // aiScreenAccess and localAPIEnabled both on
        QSet<QString> excludedBundleIDs;
        QStringList excludedTitles;
        bool operator==(const State&) const = default;
    };

    struct Snapshot {
        QStringList texts;
        QDateTime at;
    };

    struct Diff {
        QStringList added;
        QStringList removed;
    };

    static inline const QString kAccessOff = QStringLiteral(
        "Screen access for AI tools is off. The user can turn it on in Tavrik \u2192 Settings \u2192 Connect \u2192 Screen for AI tools.");
    static inline const QString kUnknownRoute = QStringLiteral("Unknown screen route.");
    static inline const QString kTextRequired = QStringLiteral("text is required.");
    static inline const QString kEncodeFailed = QStringLiteral("Could not encode the picture.");
    static inline const QString kWithheld =
        QStringLiteral("The screen held a secret (a key or password), so only redacted text is returned.");
    static constexpr int kSnapshotLimit = 8;

    // `clock` gives "now" for the change memory and paces the wait route.
    explicit AIAccess(Clock& clock = Clock::system());
    // The process's policy, made on first use; starts closed.
    static AIAccess& shared();

    State state() const;
    // Replaces the whole policy in one step.
    void setState(State state);
    // The application state's one call after every change of the settings
    // involved: sets the policy, then warms the recognizer up when access is on.
    void applySettings(bool aiScreenAccess, bool localAPIEnabled, const QStringList& excludedBundleIDs, const QStringList& excludedTitles,
                       ScreenEyes* eyes);

    // The route for the router: answers paths of exactly "v1", "screen" and
    // one more component, whatever the method. Uses AIAccess::shared().
    static APIRouter::Route route(std::shared_ptr<ScreenEyes> eyes);
    static APIRouter::Route route(std::shared_ptr<ScreenEyes> eyes, AIAccess& access);

    // Never throws: every failure becomes an error reply. Blocks for the wait
    // route (up to about two minutes); `cancel` ends such a wait early.
    APIResponse handle(const APIRequest& request, const QString& subRoute, const ScreenEyes& eyes,
                       const Cancellation& cancel = Cancellation()) const;
    // Ends every running wait (at quit, when no timer fires any more).
    void cancelWaits() const { m_stopping.cancel(); }

    // The query item if not empty, else the body's string member if not
    // empty, else its number (booleans as 1 and 0) as decimal text.
    static std::optional<QString> param(const APIRequest& request, const nlohmann::json& body, const QString& name);
    static nlohmann::json parseBody(const APIRequest& request);

    // Stores the texts under the key and returns what was stored before.
    std::optional<Snapshot> remember(const QString& key, const QStringList& texts) const;
    static Diff diff(const QStringList& old, const QStringList& now);

    static nlohmann::json frameObject(const QRectF& frame);
    static nlohmann::json lineObjects(const std::vector<ScreenEyes::TextLine>& lines, bool boxes);
    // The title is redacted.
    static nlohmann::json shotObject(const ScreenEyes::Shot& shot);

private:
    APIResponse windowsRoute(const ScreenEyes& eyes) const;
    APIResponse waitRoute(const ScreenEyes& eyes, const QString& text, const std::optional<QString>& app,
                          const std::optional<QString>& title, std::optional<std::int64_t> display, const std::optional<QString>& timeout,
                          const Cancellation& cancel) const;
    // One pause on the clock; false when cancelled.
    bool pause(Clock::Duration duration, const Cancellation& cancel) const;

    Clock& m_clock;
    mutable std::mutex m_mutex;
    State m_state;
    mutable std::mutex m_snapshotMutex;
    mutable std::deque<std::pair<QString, Snapshot>> m_snapshots; // most recent first
    Cancellation m_stopping;
};

} // namespace tavrik
