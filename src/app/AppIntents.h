#pragma once

#include "app/WindowManager.h"
#include "database/Records.h"
#include "database/SearchHit.h"
#include "platform/intents/ApplicationActions.h"
#include "ui/search/SearchViewModel.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The four things the desktop may ask of the running application without a
// window: search the stored screen text, ask a question, read the last
// meeting, open Rewind. Each answers with plain text. A launcher's "Ask"
// carries no question, so it opens the search panel to type one.
//
// A request starts on the main thread, which reads the state (is storage
// open?) and formats the answer; the database reads run on the shared pool,
// holding the database they started with. No request fails: errors become
// the "nothing found" answers. Main thread only.
class AppIntents : public QObject {
    Q_OBJECT
public:
    // The action names, as a launcher lists and activates them.
    static inline const QString kSearch = QStringLiteral("search");
    static inline const QString kAsk = QStringLiteral("ask");
    static inline const QString kLastMeetingSummary = QStringLiteral("last-meeting-summary");
    static inline const QString kOpenRewind = QStringLiteral("open-rewind");
    // Every action, in the order the desktop entry lists them.
    static inline const QStringList kActions{kSearch, kAsk, kLastMeetingSummary, kOpenRewind};

    static inline const QString kStorageNotOpen = QStringLiteral("Tavrik's storage is not open.");
    static inline const QString kNothingFound = QStringLiteral("Nothing like that in memory.");
    static inline const QString kNoMeetings = QStringLiteral("No meetings recorded yet.");
    static inline const QString kNoModel =
        QStringLiteral("The local model is not available. Pick one in Tavrik's Settings → Models.");
    static constexpr int kDefaultLimit = 5;
    static constexpr int kMaxLimit = 20;

    // What asking needs. Without a model that can answer now, every
    // question gets kNoModel.
    struct Asking {
        std::function<bool()> modelAvailable;
        // The answering engine: blocking, so it runs off the main thread.
        std::function<std::optional<QString>(const QString& question, Database& database, const QStringList& notes)> ask;
        std::function<bool()> learnsAboutUser; // profile notes go to the model only while on
    };

    AppIntents(std::function<std::shared_ptr<Database>()> database, WindowManager& windows, QObject* parent = nullptr);

    // Asking through the engine the search panel uses: no time window, no seeds.
    static Asking askingLikeSearch(const SearchViewModel::Services& search);
    void setAsking(Asking asking) { m_asking = std::move(asking); }

    // Makes this the handler of `actions`; answers of requests whose caller
    // cannot receive them go to `show`.
    void attach(ApplicationActions& actions, std::function<void(const QString& answer)> show);

    // False for an unknown action; otherwise `respond` is called once, later
    // on the main thread (at once for Rewind and for closed storage).
    bool perform(const ApplicationActions::Request& request, ApplicationActions::Respond respond);

    // The answer texts, from what the database returned.
    static QString searchAnswer(const QList<SearchHit>& hits, const QLocale& locale = {});
    static QString meetingAnswer(const std::optional<MeetingRecord>& meeting, const QLocale& locale = {});

private:
    void search(const QString& query, int limit, ApplicationActions::Respond respond);
    void lastMeeting(ApplicationActions::Respond respond);
    void ask(const QString& question, ApplicationActions::Respond respond);

    std::function<std::shared_ptr<Database>()> m_database;
    WindowManager& m_windows;
    Asking m_asking;
};

} // namespace tavrik
