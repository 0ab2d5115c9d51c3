#include "sharing/TavrikAccount.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "sharing/ShareService.h"
#include "storage/KeychainKey.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QUrl>

namespace tavrik {

namespace {
const QString kEmailKey = QStringLiteral("libraryAccountEmail");
// The keyring work answers a person's press.
constexpr int kUserInitiated = 1;
} // namespace

// Sends changed() once for a step that changed what the windows show, and
// not at all for one that did not.
class TavrikAccount::Notifier {
public:
    explicit Notifier(TavrikAccount& account)
        : m_account(account)
        , m_email(account.m_email)
        , m_code(account.m_code)
        , m_connecting(account.m_connecting)
        , m_problem(account.m_problem)
    {
        ++m_account.m_notifying;
    }
    ~Notifier()
    {
        // Only the outermost step of nested ones announces.
        if (--m_account.m_notifying == 0
            && (m_email != m_account.m_email || m_code != m_account.m_code || m_connecting != m_account.m_connecting
                || m_problem != m_account.m_problem))
            emit m_account.changed();
    }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

private:
    TavrikAccount& m_account;
    std::optional<QString> m_email;
    std::optional<QString> m_code;
    bool m_connecting;
    std::optional<QString> m_problem;
};

TavrikAccount::TavrikAccount(ShareService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    if (QSettings* store = m_service.services().store; store && store->contains(kEmailKey))
        m_email = store->value(kEmailKey).toString();
}

TavrikAccount::~TavrikAccount()
{
    m_cancel.cancel();
}

QString TavrikAccount::displayCode(const QString& code)
{
    return code.left(4) + QLatin1Char('-') + code.right(4);
}

Clock& TavrikAccount::clock() const
{
    return *m_service.services().clock;
}

void TavrikAccount::connect()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Notifier notify(*this);
    stopFlow();
    const int flow = ++m_flow;
    m_cancel = Cancellation();
    m_problem.reset();
    // The replaced flow's code is no longer valid; its own ending is dropped.
    m_code.reset();
    m_connecting = true;
    m_service.perform<share::LinkStart>([](const ShareClient& client, const Cancellation& cancel) { return client.startLink(cancel); },
                                        [this, flow](const ShareResult<share::LinkStart>& result) {
                                            if (!current(flow))
                                                return;
                                            if (result.ok())
                                                started(flow, *result.value);
                                            else
                                                finish(flow, result.failure.message);
                                        },
                                        m_cancel);
}

void TavrikAccount::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Notifier notify(*this);
    stopFlow();
    m_connecting = false;
    m_code.reset();
}

void TavrikAccount::disconnect()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Told while the token is still stored; whatever the service answers (or
    // when it cannot be reached), this computer forgets the link. The token
    // goes on the same worker, after the service was told.
    m_service.perform<ShareDone>(
        [secrets = m_service.services().secrets](const ShareClient& client, const Cancellation& cancel) {
            const auto removeAfterwards = qScopeGuard([secrets] { removeToken(secrets); });
            client.unlink(cancel);
            return ShareDone{};
        },
        // Work that never ran (sharing not set up) leaves the token to forget().
        [this](const ShareResult<ShareDone>& result) {
            if (result.ok())
                forgetLink();
            else
                forget();
        });
}

void TavrikAccount::forget()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    forgetLink();
    runInBackground(m_service.services().runner, [secrets = m_service.services().secrets] { removeToken(secrets); }, kUserInitiated);
}

void TavrikAccount::forgetLink()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Notifier notify(*this);
    m_email.reset();
    if (QSettings* store = m_service.services().store)
        store->remove(kEmailKey);
}

void TavrikAccount::removeToken(SecretStore* secrets)
{
    if (secrets)
        KeychainKey(*secrets).remove(KeychainKey::kLibraryTokenAccount);
}

QString TavrikAccount::tokenNotStored(const SecretStatus& status)
{
    if (status.code == SecretStatus::Code::noService)
        return QStringLiteral("The account's token could not be stored: Tavrik could not reach your keyring. "
                              "Start and unlock your desktop's keyring, then press Connect again.");
    return QStringLiteral("The account's token could not be stored: your keyring refused it. "
                          "Unlock your keyring, then press Connect again.");
}

void TavrikAccount::stopFlow()
{
    m_sleep.cancel();
    m_cancel.cancel();
}

void TavrikAccount::started(int flow, const share::LinkStart& link)
{
    {
        Notifier notify(*this);
        m_code = link.code;
    }
    // Only the service's own https pages are opened; any other address
    // leaves the code on screen for the user to enter by hand.
    m_service.openPage(m_service.services().urlOpener.get(), QUrl(link.url, QUrl::StrictMode));
    // Wall clock: the service's code expires in real time, sleep or not.
    waitAndPoll(flow, link.pollToken, clock().now().addSecs(kDeadline.count()));
}

void TavrikAccount::waitAndPoll(int flow, const QString& pollToken, const QDateTime& deadline)
{
    if (!current(flow))
        return;
    if (clock().now() >= deadline) {
        // A connect while linked that runs out keeps the account as it was.
        finish(flow, m_email ? std::nullopt : std::optional<QString>(kExpired));
        return;
    }
    m_sleep = clock().schedule(kPollInterval, [this, flow, pollToken, deadline] { poll(flow, pollToken, deadline); });
}

void TavrikAccount::poll(int flow, const QString& pollToken, const QDateTime& deadline)
{
    if (!current(flow))
        return;
    m_service.perform<std::optional<share::LinkApproved>>(
        [pollToken](const ShareClient& client, const Cancellation& cancel) { return client.pollLink(pollToken, cancel); },
        [this, flow, pollToken, deadline](const ShareResult<std::optional<share::LinkApproved>>& result) {
            if (!current(flow))
                return;
            if (!result.ok()) {
                finish(flow, result.failure.message);
                return;
            }
            if (!*result.value) {
                waitAndPoll(flow, pollToken, deadline);
                return;
            }
            approved(flow, **result.value);
        },
        m_cancel);
}

void TavrikAccount::approved(int flow, const share::LinkApproved& link)
{
    QPointer<TavrikAccount> self(this);
    runInBackground(
        m_service.services().runner,
        [self, flow, secrets = m_service.services().secrets, link] {
            const SecretStatus status = storeToken(secrets, link.token);
            runOnMain(self, [self, flow, email = link.email, status] { self->tokenStored(flow, email, status); });
        },
        kUserInitiated);
}

void TavrikAccount::tokenStored(int flow, const QString& email, const SecretStatus& status)
{
    if (!status.isOk()) {
        finish(flow, tokenNotStored(status));
        return;
    }
    Notifier notify(*this);
    m_email = email;
    if (QSettings* store = m_service.services().store)
        store->setValue(kEmailKey, email);
    qCInfo(lcApp, "Library account connected");
    finish(flow, std::nullopt);
}

void TavrikAccount::finish(int flow, std::optional<QString> problem)
{
    if (!current(flow))
        return;
    Notifier notify(*this);
    m_sleep.cancel();
    if (problem)
        m_problem = std::move(problem);
    m_connecting = false;
    m_code.reset();
}

SecretStatus TavrikAccount::storeToken(SecretStore* secrets, const QString& token)
{
    if (!secrets)
        return SecretStatus::unavailable(0);
    QByteArray utf8 = token.toUtf8();
    const SecureBytes bytes = SecureBytes::fromByteArray(utf8);
    utf8.fill('\0');
    return KeychainKey(*secrets).store(bytes, KeychainKey::kLibraryTokenAccount);
}

} // namespace tavrik
