#include "ui/settings/PeriodReportCard.h"

namespace tavrik {

PeriodReportCard::PeriodReportCard(int days, QObject* parent)
    : QObject(parent)
    , m_days(days)
{
}

void PeriodReportCard::setDays(int days)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_days != days) {
        m_days = days;
        emit daysChanged();
    }
    load();
}

void PeriodReportCard::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ReportCardServices& services = reportServices();
    const std::shared_ptr<Database> database = services.database ? services.database() : nullptr;
    if (!database)
        return;
    const QDateTime to = services.clock->now();
    loadPeriod(database, services.periodStart(m_days, to), to);
}

} // namespace tavrik
