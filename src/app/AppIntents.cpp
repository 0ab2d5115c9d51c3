#include "app/AppIntents.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/FtsQuery.h"
#include "database/MeetingStore.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace tavrik {

namespace {

constexpr qint64 kMinimumPrefixLength = 3;
const QString kSeparator = QStringLiteral(" · ");

// A text parameter arrives alone, or by name in a map with the others.
QVariant argument(const QVariant& parameter, const QString& name, bool isMain)
{
    if (parameter.metaType() == QMetaType::fromType<QVariantMap>())
        return parameter.toMap().value(name);
    return isMain ? parameter : QVariant();
}

QString moment(const QDateTime& at, const QLocale& locale)
{
    const QDateTime local = at.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), QLocale::ShortFormat);
}

// Runs `read` on the pool and hands its value to `done` on the main thread.
template <class Read, class Done>
void readThenAnswer(Read read, Done done)
{
    QThreadPool::globalInstance()->start([read = std::move(read), done = std::move(done)]() mutable {
        runOnMain([value = read(), done = std::move(done)]() mutable { done(std::move(value)); });
    });
}

} // namespace

AppIntents::AppIntents(std::function<std::shared_ptr<Database>()> database, WindowManager& windows, QObject* parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_windows(windows)
{
}

void AppIntents::attach(ApplicationActions& actions, std::function<void(const QString& answer)> show)
{
    actions.setHandler([this, show = std::move(show)](const ApplicationActions::Request& request, ApplicationActions::Respond respond) {
        if (request.answerExpected)
            return perform(request, std::move(respond));
        return perform(request, [show, respond = std::move(respond)](const QString& answer) {
            if (!answer.isEmpty())
                show(answer);
            respond(answer);
        });
    });
}

bool AppIntents::perform(const ApplicationActions::Request& request, ApplicationActions::Respond respond)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString& action = request.action;
    if (action == kOpenRewind) {
        m_windows.open(WindowManager::Kind::timeline);
        respond({});
        return true;
    }
    if (action != kSearch && action != kAsk && action != kLastMeetingSummary)
        return false;
    if (!m_database()) {
        respond(kStorageNotOpen);
        return true;
    }
    if (action == kSearch) {
        const QVariant limit = argument(request.parameter, QStringLiteral("limit"), false);
        search(argument(request.parameter, QStringLiteral("query"), true).toString(), limit.isValid() ? limit.toInt() : kDefaultLimit,
               std::move(respond));
    } else if (action == kAsk) {
        // No local answering engine is built yet: the answer is the one for a
        // missing model, so the profile notes it would read stay unread.
        respond(kNoModel);
    } else {
        lastMeeting(std::move(respond));
    }
    return true;
}

void AppIntents::search(const QString& query, int limit, ApplicationActions::Respond respond)
{
    const std::optional<QString> expression = ftsQuery(query, kMinimumPrefixLength);
    if (!expression) {
        respond(kNothingFound);
        return;
    }
    const std::int64_t clamped = std::clamp(limit, 1, kMaxLimit);
    readThenAnswer(
        [database = m_database(), query, clamped] {
            try {
                return database->captures().searchCaptures(query, SearchFilter{}, clamped);
            } catch (const std::exception& error) {
                qCWarning(lcApp, "Search for an action failed: %s", error.what());
                return QList<SearchHit>();
            }
        },
        [respond = std::move(respond)](QList<SearchHit> hits) { respond(searchAnswer(hits)); });
}

void AppIntents::lastMeeting(ApplicationActions::Respond respond)
{
    readThenAnswer(
        [database = m_database()]() -> std::optional<MeetingRecord> {
            try {
                const QList<MeetingRecord> meetings = database->meetings().meetings(1);
                if (!meetings.isEmpty())
                    return meetings.first();
            } catch (const std::exception& error) {
                qCWarning(lcApp, "Reading the last meeting for an action failed: %s", error.what());
            }
            return std::nullopt;
        },
        [respond = std::move(respond)](std::optional<MeetingRecord> meeting) { respond(meetingAnswer(meeting)); });
}

QString AppIntents::searchAnswer(const QList<SearchHit>& hits, const QLocale& locale)
{
    if (hits.isEmpty())
        return kNothingFound;
    QStringList blocks;
    for (const SearchHit& hit : hits) {
        QString block = moment(hit.capturedAt, locale) + kSeparator + hit.appName;
        if (!hit.windowTitle.isEmpty())
            block += kSeparator + hit.windowTitle;
        QString snippet = hit.snippet;
        snippet.remove(QChar(SearchHit::kMatchStart)).remove(QChar(SearchHit::kMatchEnd));
        blocks << block + u'\n' + snippet;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString AppIntents::meetingAnswer(const std::optional<MeetingRecord>& meeting, const QLocale& locale)
{
    if (!meeting)
        return kNoMeetings;
    QString text = (meeting->title.isEmpty() ? QStringLiteral("Meeting") : meeting->title) + kSeparator + moment(meeting->startedAt, locale)
        + u'\n' + meeting->summary.value_or(QStringLiteral("Not summarized yet (open Tavrik → Meetings → Summarize)."));
    if (meeting->decisions && !meeting->decisions->isEmpty())
        text += QStringLiteral("\n\nDecisions:\n") + *meeting->decisions;
    if (meeting->actionItems && !meeting->actionItems->isEmpty())
        text += QStringLiteral("\n\nAction items:\n") + *meeting->actionItems;
    return text;
}

} // namespace tavrik
