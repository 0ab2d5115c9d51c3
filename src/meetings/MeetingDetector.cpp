#include "meetings/MeetingDetector.h"

#include "common/Log.h"
#include "common/MainThread.h"

namespace tavrik {

MeetingDetector::MeetingDetector(PostFunction post, QObject* parent)
    : QObject(parent)
    , m_post(std::move(post))
{
}

void MeetingDetector::setEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

QString MeetingDetector::suggestedAppName() const
{
    return m_state.suggestion ? m_state.suggestion->appName : QString();
}

QString MeetingDetector::notificationTitle(const QString& appName)
{
    return QStringLiteral("Meeting in ") + appName + u'?';
}

QString MeetingDetector::notificationBody()
{
    return QStringLiteral("Tavrik can transcribe it on this computer. Nothing leaves your computer.");
}

void MeetingDetector::update(const MeetingDetection::Signals& snapshot, const QDateTime& now)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_enabled) {
        // Off means forgetting the call in progress, but not when the user
        // was last asked: turning detection off and on must not re-ask early.
        if (m_state.suggestion || m_state.candidateSince) {
            MeetingDetection::State next = m_state;
            next.candidateSince.reset();
            next.lastSeenAt.reset();
            next.suggestion.reset();
            setState(next);
        }
        return;
    }
    const MeetingDetection::StepResult result = MeetingDetection::step(m_state, snapshot, now);
    setState(result.state);
    if (result.prompt && result.state.suggestion)
        ask(*result.state.suggestion);
}

void MeetingDetector::clearSuggestion(const QDateTime& now)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The answer is three changes in turn (drop the offer, end the run, note
    // the answer time), each heard by observers when it changes something.
    MeetingDetection::State next = m_state;
    next.suggestion.reset();
    setState(next);
    next.candidateSince.reset();
    setState(next);
    next.lastPromptAt = now;
    setState(next);
}

void MeetingDetector::setState(const MeetingDetection::State& next)
{
    if (next == m_state)
        return;
    const bool suggestionChanges = next.suggestion != m_state.suggestion;
    m_state = next;
    emit stateChanged();
    if (suggestionChanges)
        emit suggestionChanged();
}

void MeetingDetector::ask(const MeetingDetection::Suggestion& suggestion)
{
    qCInfo(lcApp, "Meeting detected; asking the user");
    if (!m_post)
        return;
    // Posted after update() returns, so observers see the new state first and
    // the post never runs inside the activity loop's step.
    runOnMain([post = m_post, title = notificationTitle(suggestion.appName)] {
        post(title, notificationBody(), QString(kNotificationIdentifier), QString(kNotificationCategory), {});
    });
}

} // namespace tavrik
