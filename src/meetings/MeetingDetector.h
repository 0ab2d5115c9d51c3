#pragma once

#include "meetings/MeetingDetection.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavrik {

// The application's one call detector. The application's activity loop hands
// it a snapshot about once a second (update); when the rules decide to ask,
// it logs that and posts the "meeting-detected" notification. The user's
// answer, from the notification or a panel's buttons, comes back through
// clearSuggestion; starting a recording is the caller's business.
//
// Main thread only. Observers hear of a change only when a value differs.
class MeetingDetector : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool hasSuggestion READ hasSuggestion NOTIFY suggestionChanged)
    Q_PROPERTY(QString suggestedAppName READ suggestedAppName NOTIFY suggestionChanged)
public:
    static constexpr QLatin1StringView kNotificationIdentifier{"meeting-detected"};
    static constexpr QLatin1StringView kNotificationCategory{"tavrik.meeting"};

    // Shaped like Notifier::post, which the application passes in; called on
    // the main thread after update() has returned.
    using PostFunction = std::function<void(const QString& title, const QString& body, const QString& identifier,
                                            const std::optional<QString>& category, const QMap<QString, QString>& userInfo)>;

    explicit MeetingDetector(PostFunction post, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    const MeetingDetection::State& state() const { return m_state; }
    const std::optional<MeetingDetection::Suggestion>& suggestion() const { return m_state.suggestion; }
    bool hasSuggestion() const { return m_state.suggestion.has_value(); }
    QString suggestedAppName() const;

    // `now` from the application's clock.
    void update(const MeetingDetection::Signals& snapshot, const QDateTime& now);
    // The user answered (record, not now, dismissed).
    void clearSuggestion(const QDateTime& now);

    static QString notificationTitle(const QString& appName);
    static QString notificationBody();

signals:
    void enabledChanged();
    void stateChanged();
    void suggestionChanged();

private:
    void setState(const MeetingDetection::State& next);
    void ask(const MeetingDetection::Suggestion& suggestion);

    PostFunction m_post;
    bool m_enabled = true;
    MeetingDetection::State m_state;
};

} // namespace tavrik
