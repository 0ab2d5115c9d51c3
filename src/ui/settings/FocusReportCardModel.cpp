#include "ui/settings/FocusReportCardModel.h"

#include "common/DateText.h"
#include "database/Database.h"
#include "insights/TimeReport.h"

#include <cmath>

namespace tavrik {

namespace {

constexpr int kShownStretches = 5;
constexpr int kShownGlances = 5;

} // namespace

FocusReportCardModel::FocusReportCardModel(Services services, QObject* parent)
    : PeriodReportCard(1, parent)
    , m_services(std::move(services))
{
}

void FocusReportCardModel::loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to)
{
    runLoad([database, from, to] { return database->read([&](Connection& reader) { return FocusReport::build(reader, from, to); }); },
            [this](std::optional<FocusReport> report) {
                m_report = std::move(report);
                emit reportChanged();
            });
}

QString FocusReportCardModel::shortTime(const QDateTime& at) const
{
    const QDateTime local = at.toTimeZone(m_services.currentCalendar().timeZone);
    return m_services.locale.toString(local.time(), shortTimeFormat(m_services.locale));
}

QVariantList FocusReportCardModel::figures() const
{
    if (!m_report || m_report->stretches.isEmpty())
        return {};
    const FocusReport::Stretch longest = *m_report->longest();
    const auto figure = [](const QString& value, const QString& label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    return {
        figure(TimeReport::formatDuration(m_report->deepSeconds()), QStringLiteral("deep work (25 min+)")),
        figure(TimeReport::formatDuration(longest.seconds),
               QStringLiteral("longest, ") + longest.appName + QStringLiteral(" at ") + shortTime(longest.start)),
        figure(QString::number(m_report->switches), QString::asprintf("app switches (%.0f an hour)", m_report->switchRate())),
    };
}

QVariantList FocusReportCardModel::deepRows() const
{
    QVariantList rows;
    if (!m_report)
        return rows;
    const QList<FocusReport::Stretch> deep = m_report->deepStretches();
    const QTimeZone zone = m_services.currentCalendar().timeZone;
    for (qsizetype i = 0; i < std::min<qsizetype>(kShownStretches, deep.size()); ++i) {
        const FocusReport::Stretch& stretch = deep[i];
        QString when = shortTime(stretch.start);
        if (days() != 1)
            when = m_services.locale.toString(stretch.start.toTimeZone(zone).date(), QStringLiteral("MMM d")) + QStringLiteral(", ") + when;
        rows.append(QVariantMap{{QStringLiteral("bundleID"), stretch.bundleID},
                                {QStringLiteral("appName"), stretch.appName},
                                {QStringLiteral("when"), when},
                                {QStringLiteral("duration"), TimeReport::formatDuration(stretch.seconds)}});
    }
    return rows;
}

QString FocusReportCardModel::quickChecks() const
{
    if (!m_report || m_report->glances.isEmpty())
        return {};
    QStringList entries;
    for (qsizetype i = 0; i < std::min<qsizetype>(kShownGlances, m_report->glances.size()); ++i)
        entries.append(m_report->glances[i].appName + QLatin1Char(' ') + QString::number(m_report->glances[i].count));
    return QStringLiteral("Quick checks: ") + entries.join(QStringLiteral(" · "));
}

void FocusReportCardModel::openRewind(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_report || !m_services.openRewindAt)
        return;
    const QList<FocusReport::Stretch> deep = m_report->deepStretches();
    if (index >= 0 && index < std::min<qsizetype>(kShownStretches, deep.size()))
        m_services.openRewindAt(deep[index].start);
}

} // namespace tavrik
