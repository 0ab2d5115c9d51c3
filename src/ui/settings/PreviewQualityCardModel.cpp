#include "ui/settings/PreviewQualityCardModel.h"

#include "common/ByteCountText.h"
#include "common/DurationText.h"
#include "database/Database.h"
#include "database/StatisticsStore.h"
#include "ui/settings/ReportLoad.h"

#include <cmath>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

PreviewQualityCardModel::PreviewQualityCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QString PreviewQualityCardModel::quality() const
{
    const QString chosen = m_services.quality ? m_services.quality() : QString();
    return chosen == u"high"_s ? chosen : u"standard"_s;
}

void PreviewQualityCardModel::select(const QString& quality)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (quality != u"standard"_s && quality != u"high"_s)
        return;
    if (m_services.setQuality)
        m_services.setQuality(quality);
    emit qualityChanged();
    emit estimatesChanged();
}

QString PreviewQualityCardModel::estimate(const QString& option) const
{
    if (!m_rate)
        return u"–"_s;
    // The measured rate is that of the quality now chosen.
    double perDay = m_rate->bytesPerCaptureHour * m_rate->captureHoursPerDay;
    const QString chosen = quality();
    if (chosen == u"standard"_s && option == u"high"_s)
        perDay *= kHighToStandard;
    else if (chosen == u"high"_s && option == u"standard"_s)
        perDay /= kHighToStandard;
    const auto bytes = qint64(std::max(0.0, std::trunc(perDay)));
    return u"≈ "_s + byteCountText(bytes, locale()) + u" / day"_s;
}

QString PreviewQualityCardModel::rateText() const
{
    if (!m_rate)
        return u"Estimates appear after Tavrik has watched for about ten minutes."_s;
    // The Life page's form of the same figure ("3h 04m / day").
    return u"Estimates use your last 7 days: "_s + durationText(m_rate->captureHoursPerDay * 3600.0) + u" of watching per day."_s;
}

void PreviewQualityCardModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const QDateTime now = m_services.clock->now();
    const QTimeZone zone = m_services.currentCalendar().timeZone;
    runNumberedLoad(
        m_services, this, &m_loadNumber, [database, now, zone] { return database->statistics().storageRate(now, zone); },
        [this](std::optional<std::optional<StorageRate>> rate) {
            m_rate = rate ? *rate : std::nullopt;
            emit estimatesChanged();
        });
}

} // namespace tavrik
