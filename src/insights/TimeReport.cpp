#include "insights/TimeReport.h"

#include "database/Connection.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

// One CSV field on one line: commas would shift the columns and line breaks
// (or any other control character) would split the row.
QString csvField(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

double TimeReport::credit(const QDateTime& at, const QDateTime& next)
{
    const double gap = double(at.msecsTo(next)) / 1000.0;
    if (std::isnan(gap) || gap < 0)
        return 0;
    return std::min(gap, kMaxCredit);
}

TimeReport TimeReport::build(Connection& reader, const QDateTime& from, const QDateTime& to, const QTimeZone& timeZone)
{
    TimeReport report;
    report.from = from;
    report.to = to;
    QHash<QString, qsizetype> appIndex;
    QHash<QPair<qint64, QString>, qsizetype> dayIndex;
    // The local day of the rows walked so far: time zones are looked up only
    // when a row leaves it.
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    QDateTime day;

    // A row is credited once the next one is read: its credit is the gap.
    struct Pending {
        QDateTime at;
        qsizetype app = -1;
        qsizetype day = -1;
    } pending;
    const auto credit = [&](const QDateTime& next) {
        if (pending.app < 0)
            return;
        const double earned = TimeReport::credit(pending.at, next);
        report.apps[pending.app].seconds += earned;
        report.days[pending.day].seconds += earned;
    };

    Statement statement = reader.prepare(
        "SELECT capturedAt, bundleID, appName FROM capture INDEXED BY capture_report_on_capturedAt "
        "WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard' ORDER BY capturedAt");
    statement.bindAll(from, to);
    while (statement.step()) {
        const QDateTime at = statement.get<QDateTime>(0);
        credit(at);
        const QString bundleID = statement.get<QString>(1);

        auto app = appIndex.constFind(bundleID);
        if (app == appIndex.constEnd()) {
            app = appIndex.insert(bundleID, report.apps.size());
            report.apps.append({bundleID, statement.get<QString>(2), 0, 0});
        }
        report.apps[*app].moments += 1;

        const qint64 ms = at.toMSecsSinceEpoch();
        if (ms < dayStart || ms >= dayEnd) {
            const QDate date = at.toTimeZone(timeZone).date();
            day = QDateTime(date, QTime(0, 0), timeZone);
            dayStart = day.toMSecsSinceEpoch();
            dayEnd = QDateTime(date.addDays(1), QTime(0, 0), timeZone).toMSecsSinceEpoch();
        }
        const QPair<qint64, QString> key{dayStart, bundleID};
        auto dayTotal = dayIndex.constFind(key);
        if (dayTotal == dayIndex.constEnd()) {
            dayTotal = dayIndex.insert(key, report.days.size());
            report.days.append({day, bundleID, 0});
        }
        pending = {at, *app, *dayTotal};
    }
    if (pending.app >= 0)
        credit(pending.at.addSecs(qint64(kMaxCredit)));
    std::stable_sort(report.apps.begin(), report.apps.end(), [](const AppTotal& a, const AppTotal& b) { return a.seconds > b.seconds; });
    return report;
}

QString TimeReport::formatDuration(double seconds)
{
    const long long minutes = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds / 60.0)) : 0;
    if (minutes > 59)
        return QString::asprintf("%lld h %02lld min", minutes / 60, minutes % 60);
    return QString::number(minutes) + QStringLiteral(" min");
}

QString TimeReport::csv(const TimeReport& report)
{
    QHash<QString, QString> names;
    for (const AppTotal& app : report.apps)
        names.insert(app.bundleID, app.appName);
    QList<DayTotal> days = report.days;
    std::sort(days.begin(), days.end(), [](const DayTotal& a, const DayTotal& b) {
        if (a.day != b.day)
            return a.day < b.day;
        return a.bundleID < b.bundleID;
    });
    QStringList lines{QStringLiteral("day,app,bundleID,seconds")};
    for (const DayTotal& day : days) {
        const QString name = csvField(names.value(day.bundleID, day.bundleID));
        const long long seconds = std::isfinite(day.seconds) ? static_cast<long long>(std::trunc(day.seconds)) : 0;
        lines.append(day.day.date().toString(Qt::ISODate) + QLatin1Char(',') + name + QLatin1Char(',') + csvField(day.bundleID) + QLatin1Char(',')
                     + QString::number(seconds));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace tavrik
