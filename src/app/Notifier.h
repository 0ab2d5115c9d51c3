#pragma once

#include "platform/notify/NotificationCenter.h"

#include <QLatin1StringView>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tavrik {

class AppSettings;

// The single way the application shows a notification. It keeps every post
// silent while the `notifications` setting is off, registers the categories
// (each becomes the set of buttons its notifications offer), and hands the
// user's answers on as `responded`.
//
// "Authorised" means a notification service answers: desktops have no
// permission prompt for notifications, so nothing is ever asked.
//
// post() may be called from any thread and returns at once; the setting is
// read and the request made on the main thread.
class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kMeetingCategory{"tavrik.meeting"};
    static constexpr QLatin1StringView kMeetingRecordAction{"tavrik.meeting.record"};
    static constexpr QLatin1StringView kMeetingNotNowAction{"tavrik.meeting.notNow"};
    static constexpr QLatin1StringView kWatchCategory{"tavrik.watch"};
    static constexpr QLatin1StringView kErrorCategory{"tavrik.error"};
    static constexpr QLatin1StringView kLoopsCategory{"tavrik.loops"};
    static constexpr QLatin1StringView kFirstHourCategory{"tavrik.firsthour"};
    static constexpr QLatin1StringView kPhoneInboxCategory{"tavrik.phoneInbox"};
    static constexpr QLatin1StringView kPhoneInboxImportAction{"tavrik.phoneInbox.import"};
    static constexpr QLatin1StringView kPhoneInboxNotNowAction{"tavrik.phoneInbox.notNow"};
    static constexpr QLatin1StringView kQueryKey{"query"};

    Notifier(AppSettings& settings, NotificationCenter& center, QObject* parent = nullptr);
    ~Notifier() override;

    // The process's notifier, once the application has made one; null before.
    static Notifier* shared();

    static QList<NotificationCategory> categories();
    // Main thread; replaces whatever was registered.
    void registerCategories();

    // Main thread. The notifications setting.
    bool isEnabled() const;
    void post(const QString& title, const QString& body, const QString& identifier, const std::optional<QString>& category = std::nullopt,
              const QMap<QString, QString>& userInfo = {});
    // post() on the shared notifier, from any thread. Off the main thread the
    // notifier is looked up there, where it is known alive or gone: the
    // application may be quitting while a worker posts.
    static void postShared(const QString& title, const QString& body, const QString& identifier,
                           const std::optional<QString>& category = std::nullopt, const QMap<QString, QString>& userInfo = {});
    // Main thread; the answer comes later on the main thread.
    void isAuthorized(std::function<void(bool)> answer);

signals:
    void responded(const tavrik::NotificationResponse& response);

private:
    void postOnMain(const NotificationRequest& request);

    AppSettings& m_settings;
    NotificationCenter& m_center;
};

} // namespace tavrik
