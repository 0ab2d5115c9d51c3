#include "app/AppIntents.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/FtsQuery.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "models/LocalModel.h"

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
        ask(argument(request.parameter, QStringLiteral("question"), true).toString(), std::move(respond));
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

AppIntents::Asking AppIntents::askingLikeSearch(const SearchViewModel::Services& search)
{
    Asking asking;
    asking.modelAvailable = [model = search.model] { return model && model->isAvailable(); };
    if (search.ask) {
        asking.ask = [ask = search.ask](const QString& question, Database& database, const QStringList& notes) {
            return ask(question, std::nullopt, {}, database, notes).answer;
        };
    }
    asking.learnsAboutUser = search.learnsAboutUser;
    return asking;
}

void AppIntents::ask(const QString& question, ApplicationActions::Respond respond)
{
    // A launcher's "Ask" brings no question: the search panel is where one
    // is typed and asked.
    if (question.trimmed().isEmpty()) {
        m_windows.open(WindowManager::Kind::search);
        respond({});
        return;
    }
    if (!m_asking.ask || !m_asking.modelAvailable || !m_asking.modelAvailable()) {
        respond(kNoModel);
        return;
    }
    const bool learns = m_asking.learnsAboutUser && m_asking.learnsAboutUser();
    readThenAnswer(
        [database = m_database(), ask = m_asking.ask, question, learns]() -> std::optional<QString> {
            QStringList notes;
            if (learns) {
                try {
                    for (const ProfileNote& note : database->history().profileNotes())
                        notes.append(note.text);
                } catch (const std::exception& error) {
                    qCWarning(lcApp, "Reading the profile notes for an action failed: %s", error.what());
                }
            }
            return ask(question, *database, notes);
        },
        [respond = std::move(respond)](std::optional<QString> answer) { respond(answer.value_or(kNoModel)); });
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
