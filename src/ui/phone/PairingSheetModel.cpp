#include "ui/phone/PairingSheetModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/MainThread.h"
#include "phone/PhoneSync.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/phone/PairingCode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tavrik {
namespace {

QString linkOf(const sync::PairingInvite& invite)
{
    return invite.url().toString(QUrl::FullyEncoded);
}

} // namespace

PairingSheetModel::PairingSheetModel(Services services, std::function<void()> close, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_close(std::move(close))
{
    Q_ASSERT(m_services.phone);
    connect(m_services.phone, &PhoneSync::inviteChanged, this, &PairingSheetModel::inviteChanged);
    connect(m_services.phone, &PhoneSync::justPairedChanged, this, &PairingSheetModel::changed);
    connect(m_services.phone, &PhoneSync::inviteProblemChanged, this, &PairingSheetModel::changed);
    inviteChanged();
}

PairingSheetModel::~PairingSheetModel()
{
    // The link must not outlive the sheet that put it there.
    clearCopiedLink();
}

PairingSheetModel::State PairingSheetModel::state() const
{
    if (m_services.phone->justPaired())
        return State::Success;
    if (m_services.phone->invite())
        return State::Code;
    return State::Expired;
}

QString PairingSheetModel::pairedTitle() const
{
    const auto& phone = m_services.phone->justPaired();
    return phone ? phone->name + QStringLiteral(" is paired") : QString();
}

QString PairingSheetModel::copyLabel() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy the link instead");
}

QString PairingSheetModel::expiredTitle() const
{
    return m_services.phone->inviteProblem() ? QStringLiteral("No pairing code could be made.")
                                             : QStringLiteral("The pairing code expired.");
}

QString PairingSheetModel::expiredReason() const
{
    return m_services.phone->inviteProblem().value_or(QString());
}

void PairingSheetModel::present()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_copied)
        return;
    m_copied = false;
    emit changed();
}

void PairingSheetModel::copyLink()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto& invite = m_services.phone->invite();
    if (!invite || !m_services.clipboard)
        return;
    const QString link = linkOf(*invite);
    auto data = std::make_unique<QMimeData>();
    data->setText(link);
    ClipboardWatcher::markAsOwn(*data);
    data->setData(kSecretHintType, QByteArrayLiteral("secret"));
    m_services.clipboard->write(std::move(data));
    m_copiedLink = link;
    // An invite already past its expiry comes off at once.
    const qint64 left = std::max<qint64>(0, clock().now().msecsTo(invite->expires));
    m_expiry = clock().schedule(std::chrono::milliseconds(left), [this] { clearCopiedLink(); });
    if (!m_copied) {
        m_copied = true;
        emit changed();
    }
}

void PairingSheetModel::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_services.phone->cancelInvite();
    if (m_close)
        m_close();
}

void PairingSheetModel::done()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_close)
        m_close();
}

void PairingSheetModel::dismiss()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (state() == State::Code)
        cancel();
    else
        done();
}

void PairingSheetModel::showNewCode()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_services.phone->makeInvite();
}

void PairingSheetModel::inviteChanged()
{
    const auto& invite = m_services.phone->invite();
    const QString link = invite ? linkOf(*invite) : QString();
    // A link that no longer pairs (used, cancelled or replaced) leaves the clipboard.
    if (m_copiedLink && *m_copiedLink != link)
        clearCopiedLink();
    if (link != m_codeLink) {
        m_codeLink = link;
        m_code = link.isEmpty() ? QImage() : pairingCodeImage(link);
    }
    emit changed();
}

void PairingSheetModel::clearCopiedLink()
{
    m_expiry.cancel();
    if (!m_copiedLink)
        return;
    const QString link = *std::exchange(m_copiedLink, std::nullopt);
    // Something copied since is the user's and stays.
    if (!m_services.clipboard || !m_services.ownClipboardText || m_services.ownClipboardText() != link)
        return;
    auto empty = std::make_unique<QMimeData>();
    ClipboardWatcher::markAsOwn(*empty);
    m_services.clipboard->write(std::move(empty));
}

std::optional<QString> ownClipboardText()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return std::nullopt;
    // Our own content is served from this process; another owner is asked
    // only for its formats, and has no mark of ours.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(ClipboardWatcher::kOwnContentType) || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace tavrik
