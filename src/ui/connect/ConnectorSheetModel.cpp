#include "ui/connect/ConnectorSheetModel.h"

#include "common/MainThread.h"
#include "ui/connect/ConnectErrors.h"

#include <QPointer>
#include <QStringList>

namespace tavrik {

namespace {
constexpr int kUserInitiated = 1;
}

ConnectorFieldList::ConnectorFieldList(const ConnectorSheetModel& sheet)
    : m_sheet(sheet)
{
}

int ConnectorFieldList::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_sheet.kind())
        return 0;
    return int(fields(*m_sheet.kind()).size());
}

QVariant ConnectorFieldList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ConnectorField& field = fields(*m_sheet.kind()).at(index.row());
    switch (role) {
    case KeyRole:
        return field.key;
    case LabelRole:
        return field.label;
    case PlaceholderRole:
        return field.placeholder;
    case SecretRole:
        return field.secret;
    case HelpRole:
        return field.help;
    case OptionalRole:
        return field.optional;
    case ValueRole:
        return m_sheet.values().value(field.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectorFieldList::roleNames() const
{
    return {{KeyRole, "key"},           {LabelRole, "label"}, {PlaceholderRole, "placeholder"}, {SecretRole, "secret"}, {HelpRole, "help"},
            {OptionalRole, "optional"}, {ValueRole, "value"}};
}

void ConnectorFieldList::kindChanged()
{
    beginResetModel();
    endResetModel();
}

void ConnectorFieldList::valueChanged(const QString& key)
{
    if (!m_sheet.kind())
        return;
    const QList<ConnectorField>& all = fields(*m_sheet.kind());
    for (int row = 0; row < all.size(); ++row) {
        if (all.at(row).key == key)
            emit dataChanged(index(row), index(row), {ValueRole});
    }
}

void ConnectorFieldList::valuesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ValueRole});
}

ConnectorSheetModel::ConnectorSheetModel(ConnectorCardServices services, std::function<void()> closed, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_closed(std::move(closed))
    , m_fields(*this)
{
}

ConnectorSheetModel::~ConnectorSheetModel()
{
    // A check still running has nobody left to report to.
    m_cancel.cancel();
}

void ConnectorSheetModel::open(ConnectorKind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_cancel.cancel();
    m_closeTimer.cancel();
    const std::uint64_t opening = ++m_opening;
    m_kind = kind;
    m_values.clear();
    m_hosts.clear();
    m_loading = true;
    m_checking = false;
    m_failed = false;
    m_message.reset();
    m_shown = true;
    m_fields.kindChanged();
    emit shownChanged();
    emit changed();

    QPointer<ConnectorSheetModel> self(this);
    runInBackground(
        m_services.background,
        [self, opening, kind, storedValues = m_services.storedValues, allowedHosts = m_services.allowedHosts] {
            Stored stored;
            if (storedValues)
                stored.values = storedValues(kind);
            if (allowedHosts)
                stored.hosts = allowedHosts(kind);
            runOnMain(self, [self, opening, stored = std::move(stored)]() mutable { self->loaded(opening, std::move(stored)); });
        },
        kUserInitiated);
}

void ConnectorSheetModel::loaded(std::uint64_t opening, Stored stored)
{
    if (opening != m_opening)
        return;
    m_values = stored.values.value_or(ConnectorClient::Values());
    m_hosts = std::move(stored.hosts);
    m_loading = false;
    m_fields.valuesChanged();
    emit changed();
}

QString ConnectorSheetModel::title() const
{
    return m_kind ? QStringLiteral("Connect ") + displayName(*m_kind) : QString();
}

QString ConnectorSheetModel::summary() const
{
    return m_kind ? tavrik::summary(*m_kind) : QString();
}

QString ConnectorSheetModel::noticeTitle() const
{
    return m_kind ? QStringLiteral("This token lets Tavrik post to ") + displayName(*m_kind) + u'.' : QString();
}

QString ConnectorSheetModel::noticeMessage() const
{
    // std::set keeps the hosts in ascending order already.
    const QStringList hosts(m_hosts.begin(), m_hosts.end());
    return QStringLiteral("It is kept in your keyring. Checking and sending talk to ") + hosts.join(QStringLiteral(", "))
        + QStringLiteral(" only.");
}

ConnectorSheetModel::State ConnectorSheetModel::state() const
{
    if (m_checking)
        return State::Checking;
    if (!m_message)
        return State::Entering;
    return m_failed ? State::Refused : State::Connected;
}

bool ConnectorSheetModel::canCheck() const
{
    return m_shown && m_kind && !m_loading && !m_checking && m_services.test && m_services.save
        && ConnectorClient::isComplete(*m_kind, m_values);
}

QString ConnectorSheetModel::checkLabel() const
{
    return m_checking ? QStringLiteral("Checking…") : QStringLiteral("Check and save");
}

void ConnectorSheetModel::setValue(const QString& key, const QString& text)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown)
        return;
    const auto found = m_values.constFind(key);
    if (found != m_values.cend() && *found == text)
        return;
    m_values.insert(key, text);
    m_fields.valueChanged(key);
    emit changed();
}

void ConnectorSheetModel::checkAndSave()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canCheck())
        return;
    const ConnectorKind kind = *m_kind;
    const ConnectorClient::Values trimmed = ConnectorClient::trimmedForSaving(m_values);
    const std::uint64_t opening = m_opening;
    m_cancel = Cancellation();
    m_checking = true;
    m_message.reset();
    emit changed();

    QPointer<ConnectorSheetModel> self(this);
    runInBackground(
        m_services.background,
        [self, opening, kind, trimmed, cancel = m_cancel, test = m_services.test, save = m_services.save] {
            std::optional<QString> confirmation;
            QString error;
            try {
                QString confirmed = test(kind, trimmed, cancel);
                // Closed while the service answered: the user no longer wants these settings.
                cancel.throwIfCancelled();
                save(trimmed, kind);
                confirmation = std::move(confirmed);
            } catch (...) {
                error = errorDescription(std::current_exception());
            }
            runOnMain(self, [self, opening, confirmation, error] { self->checked(opening, confirmation, error); });
        },
        kUserInitiated);
}

void ConnectorSheetModel::checked(std::uint64_t opening, std::optional<QString> confirmation, const QString& error)
{
    if (opening != m_opening)
        return;
    m_checking = false;
    m_failed = !confirmation;
    m_message = confirmation ? *confirmation : error;
    emit changed();
    if (confirmation)
        m_closeTimer = m_services.clock->schedule(kCloseDelay, [this] { close(); });
}

void ConnectorSheetModel::close()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown)
        return;
    m_cancel.cancel();
    m_closeTimer.cancel();
    ++m_opening;
    m_shown = false;
    m_checking = false;
    emit shownChanged();
    emit changed();
    if (m_closed)
        m_closed();
}

} // namespace tavrik
