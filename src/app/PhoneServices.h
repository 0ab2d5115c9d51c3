#pragma once

#include "app/AppPart.h"
#include "storage/SegmentCipher.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

struct AppEnvironment;
struct NotificationResponse;
class Database;
class PhoneInbox;
class PhoneSync;

// Phone sync as the application runs it: the one model of paired phones
// (and through it the sync server) and the one inbox for the recordings the
// phone sends into Downloads, whose offers are the application's notices.
// The inbox follows `importFromPhone` while storage is open; the model reads
// `phoneSync` each time it decides whether to serve. Main thread.
class PhoneServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        std::function<std::shared_ptr<Database>()> database; // null while storage is closed
    };

    explicit PhoneServices(Parts parts, QObject* parent = nullptr);
    ~PhoneServices() override;

    PhoneSync& sync() const { return *m_sync; }
    PhoneInbox& inbox() const { return *m_inbox; }

    // Once storage is open: the inbox when it is switched on, then phone
    // sync over the database.
    void start(std::shared_ptr<Database> database, std::optional<SegmentCipher> cipher, const QString& meetingsFolder);
    // Quitting, before the database closes; nothing starts again after it.
    void stop();
    // The person's answer to one of the inbox's notices.
    void answer(const NotificationResponse& response);

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // Why recordings from the phone are not offered: Downloads is missing,
    // or switched on it could not be watched (tried again first, so a folder
    // made since is watched now). Empty when they are, or can be.
    QString inboxProblem();

private:
    void applyInbox(const AppSettings& settings);

    Parts m_parts;
    std::unique_ptr<PhoneSync> m_sync;
    std::unique_ptr<PhoneInbox> m_inbox;
    bool m_stopped = false;
};

} // namespace tavrik
