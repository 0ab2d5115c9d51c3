#include "sharing/ShareService.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/desktop/UrlOpener.h"
#include "sharing/ShareError.h"
#include "sharing/TavrikAccount.h"

#include <QPointer>

namespace tavrik {

ShareService::ShareService(ShareClient::Config config, Services services, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_services(std::move(services))
{
    m_account = std::make_unique<TavrikAccount>(*this);
}

ShareService::~ShareService() = default;

void ShareService::configure(ShareClient::Config config)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool was = isConfigured();
    const QUrl before = siteBase();
    m_config = std::move(config);
    if (was != isConfigured() || before != siteBase())
        emit configuredChanged();
}

ShareClient ShareService::client() const
{
    return ShareClient(m_config, *m_services.secrets, m_services.deviceName);
}

bool ShareService::openPage(UrlOpener* opener, const QUrl& url) const
{
    return opener && isAllowed(url) && opener->open(url);
}

QString ShareService::siteName() const
{
    return siteBase().host();
}

void ShareService::start(std::function<void(const ShareClient&, const Cancellation&)> job,
                         std::function<void(std::optional<ShareFailure>, bool cancelled)> finish, Cancellation cancel)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The outcome comes back through the service, which lives for the
    // process; a service gone meanwhile (tests) drops it.
    QPointer<ShareService> self(this);
    runInBackground(m_services.runner, [self, client = client(), secrets = m_services.secrets, job = std::move(job),
                                        finish = std::move(finish), cancel]() mutable {
        std::optional<ShareFailure> failure;
        bool forget = false;
        bool cancelled = false;
        try {
            if (!client.isConfigured())
                throw ShareError(ShareError::kNotSetUp);
            job(client, cancel);
        } catch (const ShareError& error) {
            failure = ShareFailure{error.message(), error.limitReached(), error.notConnected()};
            forget = error.forgetsAccount();
        } catch (const CancelledError&) {
            cancelled = true;
        } catch (const UserFacingError& error) {
            failure = ShareFailure{error.sentence()};
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A sharing action failed: %s", error.what());
            failure = ShareFailure{QStringLiteral("That did not work.")};
        }
        // The token goes here, off the main thread, where a locked keyring
        // can take its time.
        if (forget)
            TavrikAccount::removeToken(secrets);
        runOnMain(self, [self, finish = std::move(finish), failure = std::move(failure), forget, cancelled, cancel] {
            // The forgetting happens before the failure is reported, so the
            // caller sees the account already gone.
            if (forget)
                self->account().forgetLink();
            finish(std::move(failure), cancelled || cancel.isCancelled());
        });
    });
}

void ShareService::item(const QString& slug, std::function<void(ShareResult<share::Item>)> done)
{
    perform<share::Item>([slug](const ShareClient& c, const Cancellation& cancel) { return c.item(slug, cancel); }, std::move(done));
}

void ShareService::setVisibility(share::Visibility visibility, const QString& slug, std::function<void(ShareResult<ShareDone>)> done)
{
    perform<ShareDone>(
        [visibility, slug](const ShareClient& c, const Cancellation& cancel) {
            c.setVisibility(visibility, slug, cancel);
            return ShareDone{};
        },
        std::move(done));
}

void ShareService::invite(const QStringList& emails, const QString& message, const QString& slug,
                          std::function<void(ShareResult<QList<share::Invite>>)> done)
{
    perform<QList<share::Invite>>(
        [emails, message, slug](const ShareClient& c, const Cancellation& cancel) { return c.invite(emails, message, slug, cancel); },
        std::move(done));
}

void ShareService::removeInvite(const QString& email, const QString& slug, std::function<void(ShareResult<QList<share::Invite>>)> done)
{
    perform<QList<share::Invite>>(
        [email, slug](const ShareClient& c, const Cancellation& cancel) { return c.removeInvite(email, slug, cancel); }, std::move(done));
}

void ShareService::deleteItem(const QString& slug, std::function<void(ShareResult<ShareDone>)> done)
{
    perform<ShareDone>(
        [slug](const ShareClient& c, const Cancellation& cancel) {
            c.deleteItem(slug, cancel);
            return ShareDone{};
        },
        std::move(done));
}

void ShareService::rename(const QString& slug, const QString& title, std::function<void(ShareResult<ShareDone>)> done)
{
    perform<ShareDone>(
        [slug, title](const ShareClient& c, const Cancellation& cancel) {
            c.rename(slug, title, cancel);
            return ShareDone{};
        },
        std::move(done));
}

void ShareService::createMeetingPage(const QString& title, const share::MeetingContent& content,
                                     std::function<void(ShareResult<share::Created>)> done)
{
    perform<share::Created>(
        [title, content](const ShareClient& c, const Cancellation& cancel) { return c.createMeetingPage(title, content, cancel); },
        std::move(done));
}

void ShareService::uploadRecording(const QString& file, const QString& title, double durationSeconds, ShareClient::Progress progress,
                                   std::function<void(ShareResult<share::Created>)> done)
{
    perform<share::Created>(
        [file, title, durationSeconds, progress = std::move(progress)](const ShareClient& c, const Cancellation& cancel) {
            return c.uploadRecording(file, title, durationSeconds, progress, cancel);
        },
        std::move(done));
}

} // namespace tavrik
