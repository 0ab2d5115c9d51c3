#include "ui/connect/DigestsCardModel.h"

#include "common/DayTitle.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "models/LocalModel.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrik {

DigestsCardModel::DigestsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

bool DigestsCardModel::dailyDigest() const
{
    return m_services.dailyDigest.value();
}

void DigestsCardModel::setDailyDigest(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_services.dailyDigest.store(on);
    // Also when the write did not take: the switch goes back to the setting.
    emit settingsChanged();
}

QVariantList DigestsCardModel::digests() const
{
    const Calendar here = calendar();
    const QDateTime now = m_services.clock->now();
    QVariantList rows;
    for (const DigestRecord& digest : m_digests) {
        QStringList highlights;
        for (const QString& line : digest.highlights.split(u'\n', Qt::SkipEmptyParts))
            highlights.append(line);
        rows.append(QVariantMap{{QStringLiteral("id"), digest.id ? QVariant::fromValue<qint64>(*digest.id) : QVariant()},
                                {QStringLiteral("dayTitle"), dayTitle(digest.day, here, now)},
                                {QStringLiteral("headline"), digest.headline},
                                {QStringLiteral("summary"), digest.summary},
                                {QStringLiteral("highlights"), highlights},
                                {QStringLiteral("expanded"), digest.id.has_value() && digest.id == m_expanded}});
    }
    return rows;
}

QString DigestsCardModel::badge() const
{
    const LocalModel* model = m_services.model;
    if (!model)
        return {};
    if (!model->isAvailable())
        return QStringLiteral("Extractive (no model)");
    return isLocal(model->choice().backend) ? QStringLiteral("On-device model") : model->displayName();
}

void DigestsCardModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Asked again with every showing: the model may have become able to
    // answer meanwhile.
    emit badgeChanged();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    runStoreWork(
        m_services, this,
        [database] {
            try {
                return database->history().digests(kShown);
            } catch (const std::exception&) {
                return QList<DigestRecord>();
            }
        },
        [this](QList<DigestRecord> digests) {
            m_digests = std::move(digests);
            const bool stillShown = std::any_of(m_digests.cbegin(), m_digests.cend(),
                                                [this](const DigestRecord& digest) { return digest.id && digest.id == m_expanded; });
            if (!stillShown)
                m_expanded.reset();
            emit digestsChanged();
        });
}

void DigestsCardModel::write(int daysBack)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    DigestWriter writer = m_services.writer ? m_services.writer() : DigestWriter();
    if (!writer || m_generating)
        return;
    // The time of day stays; the writer takes the calendar day holding it.
    const QDateTime moment = m_services.clock->now().toTimeZone(calendar().timeZone).addDays(-daysBack);
    m_generating = true;
    m_status.clear();
    emit generatingChanged();
    runStoreWork(
        m_services, this,
        [writer, moment] {
            try {
                return writer(moment).has_value();
            } catch (const std::exception&) {
                return false;
            }
        },
        [this](bool written) {
            m_generating = false;
            m_status = written ? QString() : kNothingRecorded;
            emit generatingChanged();
            load();
        });
}

void DigestsCardModel::toggleRow(qint64 id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_expanded == id)
        m_expanded.reset();
    else
        m_expanded = id;
    emit digestsChanged();
}

void DigestsCardModel::noteSettingsChanged()
{
    emit settingsChanged();
    emit badgeChanged();
}

} // namespace tavrik
