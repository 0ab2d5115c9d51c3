#include "sharing/TavrikAccount.h"

#include "common/MainThread.h"
#include "sharing/ShareService.h"
#include "storage/KeychainKey.h"

#include <QSettings>

namespace tavrik {

namespace {
const QString kEmailKey = QStringLiteral("libraryAccountEmail");
}

// Skeleton: the link flow comes with the account.

TavrikAccount::TavrikAccount(ShareService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    if (QSettings* store = m_service.services().store; store && store->contains(kEmailKey))
        m_email = store->value(kEmailKey).toString();
}

TavrikAccount::~TavrikAccount() = default;

QString TavrikAccount::displayCode(const QString& code)
{
    return code.left(4) + QLatin1Char('-') + code.right(4);
}

void TavrikAccount::connect() {}
void TavrikAccount::cancel() {}
void TavrikAccount::disconnect() {}
void TavrikAccount::forget()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (SecretStore* secrets = m_service.services().secrets)
        KeychainKey(*secrets).remove(KeychainKey::kLibraryTokenAccount);
    const bool had = m_email.has_value();
    m_email.reset();
    if (QSettings* store = m_service.services().store)
        store->remove(kEmailKey);
    if (had)
        emit changed();
}
void TavrikAccount::startPolling(int, const QString&, const QDateTime&) {}
void TavrikAccount::poll(int, const QString&, const QDateTime&) {}
void TavrikAccount::finish(int, std::optional<QString>) {}
void TavrikAccount::storeToken(const QString&) {}

} // namespace tavrik
