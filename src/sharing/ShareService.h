#pragma once

#include "sharing/ShareClient.h"
#include "sharing/ShareRecords.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tavrik {

class Clock;
class SecretStore;
class TavrikAccount;
class UrlOpener;

// A sharing action's failure as a window shows it: the sentence and the two
// flags of ShareError (other failures carry their own sentence, flags off).
struct ShareFailure {
    QString message;
    bool limitReached = false;
    bool notConnected = false;
};

// The outcome of one asynchronous sharing action: a value, or a failure.
template <typename T>
struct ShareResult {
    std::optional<T> value;
    ShareFailure failure;
    bool ok() const { return value.has_value(); }
};
struct ShareDone {}; // the value of an action that answers nothing

// The sharing service as the windows use it, and the one owner of the
// sharing account. Each action runs the blocking ShareClient on the shared
// pool and answers on the main thread; when the answer says the account is
// gone (a 401 to an authorised request, or no token at all), the account is
// forgotten first, so a window that looks at it on failure already sees it
// unlinked. A `done` is always called, even when the window that asked has
// gone (an upload finishes and is recorded); callers guard their own objects.
//
// Without a valid site address nothing is sent: every action fails at once
// with "Sharing is not set up on this computer.".
//
// Main thread; lives for the process in the application (tests make their own).
class ShareService : public QObject {
    Q_OBJECT
public:
    struct Services {
        SecretStore* secrets = nullptr; // required: the token
        QSettings* store = nullptr; // required: "libraryAccountEmail"
        Clock* clock = nullptr; // required: the link flow's polls and deadline
        std::shared_ptr<UrlOpener> urlOpener; // the approval page; none: not opened
        std::function<QString()> deviceName; // the computer's name for a link
        // Runs blocking work off the main thread; empty: the shared pool.
        std::function<void(std::function<void()>)> runner;
    };

    ShareService(ShareClient::Config config, Services services, QObject* parent = nullptr);
    ~ShareService() override;

    // New addresses (the settings changed); takes effect with the next action.
    void configure(ShareClient::Config config);
    bool isConfigured() const { return client().isConfigured(); }
    // A copy of the client as configured now.
    ShareClient client() const;
    QUrl siteBase() const { return client().siteBase(); }
    // The site's host as the user knows it ("library.example.com").
    QString siteName() const;
    bool isAllowed(const QUrl& url) const { return client().isAllowed(url); }
    // Hands `url` to `opener` only when it is one of the service's own https
    // pages (addresses from the network could be anything); whether it did.
    bool openPage(UrlOpener* opener, const QUrl& url) const;
    TavrikAccount& account() const { return *m_account; }
    const Services& services() const { return m_services; }

    // The actions; `done` runs on the main thread.
    void item(const QString& slug, std::function<void(ShareResult<share::Item>)> done);
    void setVisibility(share::Visibility visibility, const QString& slug, std::function<void(ShareResult<ShareDone>)> done);
    void invite(const QStringList& emails, const QString& message, const QString& slug,
                std::function<void(ShareResult<QList<share::Invite>>)> done);
    void removeInvite(const QString& email, const QString& slug, std::function<void(ShareResult<QList<share::Invite>>)> done);
    void deleteItem(const QString& slug, std::function<void(ShareResult<ShareDone>)> done);
    void rename(const QString& slug, const QString& title, std::function<void(ShareResult<ShareDone>)> done);
    void createMeetingPage(const QString& title, const share::MeetingContent& content,
                           std::function<void(ShareResult<share::Created>)> done);
    // `progress` may be called from any thread with the sent fraction.
    void uploadRecording(const QString& file, const QString& title, double durationSeconds, ShareClient::Progress progress,
                         std::function<void(ShareResult<share::Created>)> done);

    // Runs `work` (blocking, with the client as configured now) off the main
    // thread and hands its outcome to `done` on the main thread, after
    // forgetting the account when the failure says so. Cancelled work ends
    // with no call of `done`.
    template <typename T>
    void perform(std::function<T(const ShareClient&, const Cancellation&)> work, std::function<void(ShareResult<T>)> done,
                 Cancellation cancel = {});

signals:
    void configuredChanged();

private:
    // Runs `job` off the main thread; `finish` then runs on the main thread
    // with the failure (or none), after the account was forgotten if needed.
    void start(std::function<void(const ShareClient&, const Cancellation&)> job,
               std::function<void(std::optional<ShareFailure>, bool cancelled)> finish, Cancellation cancel);

    ShareClient::Config m_config;
    Services m_services;
    std::unique_ptr<TavrikAccount> m_account;
};

template <typename T>
void ShareService::perform(std::function<T(const ShareClient&, const Cancellation&)> work, std::function<void(ShareResult<T>)> done,
                           Cancellation cancel)
{
    auto value = std::make_shared<std::optional<T>>();
    start([work = std::move(work), value](const ShareClient& client, const Cancellation& c) { *value = work(client, c); },
          [done = std::move(done), value](std::optional<ShareFailure> failure, bool cancelled) {
              if (cancelled || !done)
                  return;
              ShareResult<T> result;
              if (failure)
                  result.failure = std::move(*failure);
              else
                  result.value = std::move(*value);
              done(std::move(result));
          },
          std::move(cancel));
}

} // namespace tavrik
