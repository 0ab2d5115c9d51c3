#include "ui/settings/TimeReportCardModel.h"

#include "database/Database.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

constexpr int kShownApps = 10;

// Whole minutes, as the rows show them: the total and the bars are worked
// out from the shown figures, so "3 min, 0 min, 0 min" never totals "4 min"
// and two "0 min" rows never draw bars of different lengths.
double shownSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? 60.0 * std::trunc(seconds / 60.0) : 0.0;
}

} // namespace

TimeReportCardModel::TimeReportCardModel(Services services, QObject* parent)
    : PeriodReportCard(7, parent)
    , m_services(std::move(services))
{
}

void TimeReportCardModel::loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to)
{
    const QTimeZone zone = m_services.currentCalendar().timeZone;
    // The previous report stays on screen until this one lands.
    runLoad([database, from, to,
             zone] { return database->read([&](Connection& reader) { return TimeReport::build(reader, from, to, zone); }); },
            [this](std::optional<TimeReport> report) {
                m_report = std::move(report);
                emit reportChanged();
            });
}

QVariantList TimeReportCardModel::rows() const
{
    QVariantList rows;
    if (!m_report)
        return rows;
    const double top = m_report->apps.isEmpty() ? 0 : shownSeconds(m_report->apps.first().seconds);
    for (qsizetype i = 0; i < std::min<qsizetype>(kShownApps, m_report->apps.size()); ++i) {
        const TimeReport::AppTotal& app = m_report->apps[i];
        const double shown = shownSeconds(app.seconds);
        rows.append(QVariantMap{{QStringLiteral("bundleID"), app.bundleID},
                                {QStringLiteral("appName"), app.appName},
                                {QStringLiteral("duration"), TimeReport::formatDuration(shown)},
                                {QStringLiteral("fraction"), top > 0 ? shown / top : 0.0}});
    }
    return rows;
}

QString TimeReportCardModel::totalText() const
{
    double total = 0;
    if (m_report) {
        for (const TimeReport::AppTotal& app : m_report->apps)
            total += shownSeconds(app.seconds);
    }
    // "Active": the time things moved on screen, not the time recorded
    // that the status line and the Life page give, which counts a still
    // screen in full.
    return QStringLiteral("Total ") + TimeReport::formatDuration(total) + QStringLiteral(" active on screen");
}

QString TimeReportCardModel::proposedFileName() const
{
    const QDate day = m_report ? m_services.currentCalendar().dateOf(m_report->to) : QDate();
    return QStringLiteral("tavrik-time-") + day.toString(Qt::ISODate) + QStringLiteral(".csv");
}

void TimeReportCardModel::exportCSV()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_report)
        return;
    const auto choose = m_services.chooseSaveFile ? m_services.chooseSaveFile : &TimeReportCardModel::askSaveLocation;
    if (const std::optional<QString> path = choose(proposedFileName()))
        saveCSV(*path);
}

bool TimeReportCardModel::saveCSV(const QString& path)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_report)
        return false;
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    // Screen time is private: only the owner reads the export.
    saved = saved && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    saved = saved && file.write(TimeReport::csv(*m_report).toUtf8()) >= 0;
    saved = saved && file.commit();
    if (!saved) {
        const QString reason = file.errorString();
        file.cancelWriting();
        setSaveError(reason.isEmpty() ? QStringLiteral("Unknown error") : reason);
        return false;
    }
    setSaveError({});
    return true;
}

void TimeReportCardModel::setSaveError(const QString& error)
{
    if (m_saveError != error) {
        m_saveError = error;
        emit saveErrorChanged();
    }
}

std::optional<QString> TimeReportCardModel::askSaveLocation(const QString& proposedName)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), QDir::home().filePath(proposedName), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace tavrik
