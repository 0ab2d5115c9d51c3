#include "ui/connect/ConnectedAppsCardModel.h"

#include "common/MainThread.h"

#include <QPointer>

#include <utility>

namespace tavrik {

namespace {
constexpr int kUserInitiated = 1;

std::optional<ConnectorKind> kindAt(int row)
{
    const auto& kinds = allConnectorKinds();
    if (row < 0 || row >= int(kinds.size()))
        return std::nullopt;
    return kinds[std::size_t(row)];
}
} // namespace

ConnectorRows::ConnectorRows(const ConnectedAppsCardModel& card)
    : m_card(card)
{
}

int ConnectorRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(allConnectorKinds().size());
}

QVariant ConnectorRows::data(const QModelIndex& index, int role) const
{
    const std::optional<ConnectorKind> kind = index.isValid() ? kindAt(index.row()) : std::nullopt;
    if (!kind)
        return {};
    switch (role) {
    case KindRole:
        return rawValue(*kind);
    case NameRole:
        return displayName(*kind);
    case SummaryRole:
        return summary(*kind);
    case SymbolRole:
        return symbolName(*kind);
    case ConnectedRole:
        return m_card.connected().contains(*kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectorRows::roleNames() const
{
    return {{KindRole, "kind"}, {NameRole, "name"}, {SummaryRole, "summary"}, {SymbolRole, "symbol"}, {ConnectedRole, "connected"}};
}

void ConnectorRows::connectedChanged(const std::set<ConnectorKind>& before)
{
    const auto& kinds = allConnectorKinds();
    for (int row = 0; row < int(kinds.size()); ++row) {
        const ConnectorKind kind = kinds[std::size_t(row)];
        if (before.contains(kind) != m_card.connected().contains(kind))
            emit dataChanged(index(row), index(row), {ConnectedRole});
    }
}

ConnectedAppsCardModel::ConnectedAppsCardModel(ConnectorCardServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_rows(*this)
    , m_sheet(m_services, [this] { sheetClosed(); })
{
    refresh();
}

void ConnectedAppsCardModel::refresh()
{
    read(m_services.connectedKinds);
}

void ConnectedAppsCardModel::open(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<ConnectorKind> kind = kindAt(row);
    if (!kind || !canConnect())
        return;
    m_editing = kind;
    m_sheet.open(*kind);
}

void ConnectedAppsCardModel::disconnect(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<ConnectorKind> kind = kindAt(row);
    if (!kind || !canDisconnect())
        return;
    // Removing never fails, so the row turns at once rather than after the keyring answers.
    std::set<ConnectorKind> without = m_connected;
    without.erase(*kind);
    setConnected(std::move(without));
    read([kind = *kind, remove = m_services.remove, connectedKinds = m_services.connectedKinds] {
        remove(kind);
        return connectedKinds ? connectedKinds() : std::set<ConnectorKind>();
    });
}

void ConnectedAppsCardModel::sheetClosed()
{
    m_editing.reset();
    refresh();
}

void ConnectedAppsCardModel::read(std::function<std::set<ConnectorKind>()> work)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!work)
        return;
    const std::uint64_t reading = ++m_reads;
    QPointer<ConnectedAppsCardModel> self(this);
    runInBackground(
        m_services.background,
        [self, reading, work = std::move(work)] {
            std::set<ConnectorKind> kinds = work();
            runOnMain(self, [self, reading, kinds = std::move(kinds)]() mutable {
                if (reading == self->m_reads)
                    self->setConnected(std::move(kinds));
            });
        },
        kUserInitiated);
}

void ConnectedAppsCardModel::setConnected(std::set<ConnectorKind> kinds)
{
    if (kinds == m_connected)
        return;
    const std::set<ConnectorKind> before = std::exchange(m_connected, std::move(kinds));
    m_rows.connectedChanged(before);
}

} // namespace tavrik
