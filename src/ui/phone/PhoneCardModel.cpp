#include "ui/phone/PhoneCardModel.h"

#include "common/Clock.h"
#include "common/MainThread.h"
#include "ui/phone/PhoneText.h"

#include <algorithm>
#include <utility>

namespace tavrik {

PhoneListModel::PhoneListModel(const Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

int PhoneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_phones.size());
}

QVariant PhoneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_phones.size())
        return {};
    const PhoneSync::Phone& phone = m_phones[index.row()];
    switch (role) {
    case idRole:
        return phone.id;
    case nameRole:
        return phone.name;
    case connectionRole:
        return connectionLine(phone.lastSeen, m_clock.now());
    default:
        return {};
    }
}

QHash<int, QByteArray> PhoneListModel::roleNames() const
{
    return {{idRole, "phoneID"}, {nameRole, "name"}, {connectionRole, "connection"}};
}

void PhoneListModel::setPhones(QList<PhoneSync::Phone> phones)
{
    const bool sameRows = phones.size() == m_phones.size()
        && std::equal(phones.begin(), phones.end(), m_phones.begin(),
                      [](const PhoneSync::Phone& a, const PhoneSync::Phone& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_phones = std::move(phones);
        endResetModel();
        return;
    }
    QList<int> changed;
    for (int row = 0; row < phones.size(); ++row) {
        if (!(phones[row] == m_phones[row]))
            changed << row;
    }
    m_phones = std::move(phones);
    for (int row : changed)
        emit dataChanged(index(row), index(row));
}

PhoneCardModel::PhoneCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_phones(new PhoneListModel(clock(), this))
    , m_sheet(new PairingSheetModel(
          {m_services.phone, m_services.clock, m_services.clipboard, m_services.ownClipboardText}, [this] { closeSheet(); }, this))
{
    Q_ASSERT(m_services.phone);
    PhoneSync* phone = m_services.phone;
    connect(phone, &PhoneSync::phonesChanged, this, [this] {
        m_phones->setPhones(m_services.phone->phones());
        emit changed();
    });
    for (auto signal : {&PhoneSync::listeningChanged, &PhoneSync::problemChanged})
        connect(phone, signal, this, &PhoneCardModel::changed);
    m_phones->setPhones(phone->phones());
}

PhoneCardModel::~PhoneCardModel()
{
    // The card going away takes its sheet along.
    takeSheetDown();
}

const Clock& PhoneCardModel::clock() const
{
    return m_services.clock ? *m_services.clock : Clock::system();
}

bool PhoneCardModel::hasPhones() const
{
    return !m_services.phone->phones().isEmpty();
}

QString PhoneCardModel::pairLabel() const
{
    return hasPhones() ? QStringLiteral("Pair another…") : QStringLiteral("Pair an iPhone…");
}

bool PhoneCardModel::syncOn() const
{
    return m_services.syncEnabled && m_services.syncEnabled();
}

QString PhoneCardModel::syncDetail() const
{
    return m_services.phone->listening() ? QStringLiteral("Listening on the local network for your paired iPhone.")
                                         : QStringLiteral("Off. Your iPhone keeps what it already has.");
}

QString PhoneCardModel::problem() const
{
    return m_services.phone->problem().value_or(QString());
}

void PhoneCardModel::pair()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_services.phone->makeInvite();
    if (m_sheetUp)
        return;
    m_sheet->present();
    m_sheetUp = true;
    emit changed();
}

void PhoneCardModel::remove(const QString& id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QList<PhoneSync::Phone>& phones = m_services.phone->phones();
    const auto found = std::find_if(phones.begin(), phones.end(), [&id](const PhoneSync::Phone& phone) { return phone.id == id; });
    if (found == phones.end())
        return;
    // A copy: the model's list changes under the call.
    const PhoneSync::Phone phone = *found;
    m_services.phone->remove(phone);
}

void PhoneCardModel::setSyncEnabled(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setSyncEnabled)
        m_services.setSyncEnabled(on);
    m_services.phone->start();
    emit changed();
}

void PhoneCardModel::closeSheet()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (takeSheetDown())
        emit changed();
}

bool PhoneCardModel::takeSheetDown()
{
    if (!m_sheetUp)
        return false;
    m_sheetUp = false;
    if (m_services.phone->invite())
        m_services.phone->cancelInvite();
    return true;
}

void PhoneCardModel::settingChanged()
{
    emit changed();
}

} // namespace tavrik
