#include "ui/sharing/SharedLinksCardModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/DateText.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/RecordingStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "sharing/ShareError.h"
#include "sharing/ShareService.h"
#include "sharing/TavrikAccount.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>

#include <utility>

namespace tavrik {

int SharedLinkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_links.size());
}

QVariant SharedLinkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_links.size())
        return {};
    const SharedLinkRecord& link = m_links[index.row()];
    switch (role) {
    case slugRole:
        return link.slug;
    case kindRole:
        return int(link.kind);
    case symbolRole:
        return link.kind == SharedLinkRecord::Kind::video ? QStringLiteral("play.rectangle") : QStringLiteral("doc.text");
    case titleRole:
        return link.title.isEmpty() ? QStringLiteral("Untitled") : link.title;
    case dateRole:
        return abbreviatedDateTimeText(link.createdAt, QLocale(), QTimeZone::systemTimeZone());
    case lastRole:
        return index.row() == m_links.size() - 1;
    case removingRole:
        return !m_deleting.isEmpty() && link.slug == m_deleting;
    default:
        return {};
    }
}

QHash<int, QByteArray> SharedLinkListModel::roleNames() const
{
    return {{slugRole, "slug"}, {kindRole, "kind"},         {titleRole, "title"},  {dateRole, "date"},
            {lastRole, "last"}, {removingRole, "removing"}, {symbolRole, "symbol"}};
}

void SharedLinkListModel::setLinks(QList<SharedLinkRecord> links, QString deleting)
{
    const bool sameRows = links.size() == m_links.size()
        && std::equal(links.begin(), links.end(), m_links.begin(),
                      [](const SharedLinkRecord& a, const SharedLinkRecord& b) { return a.slug == b.slug; });
    if (!sameRows) {
        beginResetModel();
        m_links = std::move(links);
        m_deleting = std::move(deleting);
        endResetModel();
        return;
    }
    QList<int> changed;
    for (int row = 0; row < links.size(); ++row) {
        const bool wasRemoving = !m_deleting.isEmpty() && m_links[row].slug == m_deleting;
        const bool removing = !deleting.isEmpty() && links[row].slug == deleting;
        if (!(links[row] == m_links[row]) || wasRemoving != removing)
            changed << row;
    }
    m_links = std::move(links);
    m_deleting = std::move(deleting);
    for (int row : changed)
        emit dataChanged(index(row), index(row));
}

std::optional<SharedLinkRecord> SharedLinkListModel::link(const QString& slug) const
{
    for (const SharedLinkRecord& link : m_links) {
        if (link.slug == slug)
            return link;
    }
    return std::nullopt;
}

SharedLinksCardModel::SharedLinksCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_links(new SharedLinkListModel(this))
{
    Q_ASSERT(m_services.service);
    QObject::connect(&m_services.service->account(), &TavrikAccount::changed, this, &SharedLinksCardModel::changed);
    QObject::connect(m_services.service, &ShareService::configuredChanged, this, &SharedLinksCardModel::changed);
}

SharedLinksCardModel::~SharedLinksCardModel() = default;

bool SharedLinksCardModel::setUp() const
{
    return m_services.service->isConfigured();
}

QString SharedLinksCardModel::explanation() const
{
    if (!setUp())
        return {};
    return QStringLiteral("Recordings and meeting pages you upload are kept in your account on ") + m_services.service->siteName()
        + QStringLiteral(", private until you invite people or open a link.");
}

QString SharedLinksCardModel::emptyText() const
{
    QString shortcut = m_services.recordScreenShortcut ? m_services.recordScreenShortcut() : QString();
    if (shortcut.isEmpty())
        shortcut = QStringLiteral("Not set");
    return QStringLiteral("Nothing uploaded yet. Record the screen with ") + shortcut + QStringLiteral(", or use Library on a meeting.");
}

bool SharedLinksCardModel::linked() const
{
    return m_services.service->account().linked();
}

QString SharedLinksCardModel::accountTitle() const
{
    return m_services.service->account().email().value_or(QStringLiteral("Not connected"));
}

bool SharedLinksCardModel::connecting() const
{
    return m_services.service->account().connecting();
}

SharedLinksCardModel::AccountState SharedLinksCardModel::accountState() const
{
    if (linked())
        return AccountState::Connected;
    return connecting() ? AccountState::Connecting : AccountState::NotConnected;
}

QString SharedLinksCardModel::displayCode() const
{
    const TavrikAccount& account = m_services.service->account();
    if (!account.connecting() || !account.code())
        return {};
    return TavrikAccount::displayCode(*account.code());
}

QString SharedLinksCardModel::codeText() const
{
    const QString code = displayCode();
    if (code.isEmpty())
        return {};
    return QStringLiteral("Approve code ") + code + QStringLiteral(" in your browser");
}

QString SharedLinksCardModel::accountProblem() const
{
    return m_services.service->account().problemText();
}

QString SharedLinksCardModel::confirmMessage() const
{
    return QStringLiteral("It is deleted from ") + m_services.service->siteName()
        + QStringLiteral(" and everyone you shared it with loses access. Your copy on this computer is not affected.");
}

bool SharedLinksCardModel::canCopy() const
{
    return m_services.clipboard != nullptr;
}

bool SharedLinksCardModel::canOpen() const
{
    return m_services.urlOpener != nullptr;
}

bool SharedLinksCardModel::canRemove() const
{
    return !m_deleting && linked() && setUp();
}

QString SharedLinksCardModel::notSetUpText() const
{
    return ShareError::kNotSetUp;
}

void SharedLinksCardModel::setUpSharing(const QString& site, const QString& uploadHost)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canSetUp())
        return;
    // Only a plain DNS name: the service is allowed exactly this host.
    static const QRegularExpression hostName(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$"));
    const std::optional<QUrl> origin = ShareClient::siteOrigin(site);
    const QString host = uploadHost.trimmed().toLower();
    if (!origin)
        m_setUpProblem = kBadSite;
    else if (!hostName.match(host).hasMatch())
        m_setUpProblem = kBadUploadHost;
    else
        m_setUpProblem.reset();
    if (!m_setUpProblem) {
        m_services.storeSite(origin->toString(), host);
        // The settings reach the service on their next round too; the card
        // shows the account row at once.
        ShareClient::Config config = m_services.service->client().config();
        config.siteBase = *origin;
        config.uploadHost = host;
        m_services.service->configure(config);
    }
    emit changed();
}

void SharedLinksCardModel::showLinks(QList<SharedLinkRecord> links)
{
    m_links->setLinks(std::move(links), deleting());
}

void SharedLinksCardModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // A small read: the card shows what the table holds the moment it appears.
    QList<SharedLinkRecord> links;
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        try {
            links = database->recordings().allSharedLinks();
        } catch (const std::exception&) {
            qCWarning(lcApp, "The library card could not read the uploaded items");
        }
    }
    showLinks(std::move(links));
}

void SharedLinksCardModel::copyLink(const QString& slug)
{
    const std::optional<SharedLinkRecord> link = m_links->link(slug);
    if (!link || !m_services.clipboard)
        return;
    m_services.clipboard->write(ClipboardWatcher::ownText(link->url));
}

void SharedLinksCardModel::open(const QString& slug)
{
    const std::optional<SharedLinkRecord> link = m_links->link(slug);
    if (link)
        m_services.service->openPage(m_services.urlOpener.get(), QUrl(link->url, QUrl::StrictMode));
}

void SharedLinksCardModel::askRemove(const QString& slug)
{
    std::optional<SharedLinkRecord> link = m_links->link(slug);
    if (!link || !canRemove())
        return;
    m_confirmDelete = std::move(link);
    emit changed();
}

void SharedLinksCardModel::cancelRemove()
{
    if (!m_confirmDelete)
        return;
    m_confirmDelete.reset();
    emit changed();
}

void SharedLinksCardModel::remove()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_confirmDelete)
        return;
    const QString slug = m_confirmDelete->slug;
    m_confirmDelete.reset();
    if (!canRemove()) {
        emit changed();
        return;
    }
    m_deleting = slug;
    m_problem.reset();
    showLinks(m_links->links());
    emit changed();

    // The service first; the local records only once it has confirmed. The
    // local steps run even when the card has gone meanwhile.
    QPointer<SharedLinksCardModel> self(this);
    m_services.service->deleteItem(
        slug, [self, slug, database = m_services.database, clearShare = m_services.clearRecordingShare](ShareResult<ShareDone> result) {
            if (result.ok()) {
                if (const std::shared_ptr<Database> db = database ? database() : nullptr) {
                    try {
                        db->recordings().deleteSharedLink(slug);
                    } catch (const std::exception&) {
                        // The row is read back and removed again next time:
                        // the service then answers that the item is gone.
                        qCWarning(lcApp, "The library card could not delete an uploaded item's row");
                    }
                }
                if (clearShare)
                    clearShare(slug);
            }
            if (!self)
                return;
            self->m_deleting.reset();
            if (!result.ok())
                self->m_problem = result.failure.message;
            self->load();
            emit self->changed();
        });
}

void SharedLinksCardModel::connectAccount()
{
    if (setUp())
        m_services.service->account().connect();
}

void SharedLinksCardModel::cancelConnect()
{
    m_services.service->account().cancel();
}

void SharedLinksCardModel::openLibrary()
{
    if (setUp())
        m_services.service->openPage(m_services.urlOpener.get(), m_services.service->client().siteURL(QStringLiteral("library")));
}

void SharedLinksCardModel::disconnect()
{
    m_services.service->account().disconnect();
}

} // namespace tavrik
