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
    struct Row {
        QDateTime at;
        QString bundleID;
        QString appName;
    };
    QList<Row> rows;
    Statement statement = reader.prepare(
        "SELECT capturedAt, bundleID, appName FROM capture WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard' "
        "ORDER BY capturedAt");
    statement.bindAll(from, to);
    while (statement.step())
        rows.append({statement.get<QDateTime>(0), statement.get<QString>(1), statement.get<QString>(2)});

    TimeReport report;
    report.from = from;
    report.to = to;
    QHash<QString, qsizetype> appIndex;
    QHash<QPair<qint64, QString>, qsizetype> dayIndex;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QDateTime next = i + 1 < rows.size() ? rows[i + 1].at : row.at.addSecs(qint64(kMaxCredit));
        const double earned = credit(row.at, next);

        auto app = appIndex.constFind(row.bundleID);
        if (app == appIndex.constEnd()) {
            app = appIndex.insert(row.bundleID, report.apps.size());
            report.apps.append({row.bundleID, row.appName, 0, 0});
        }
        report.apps[*app].seconds += earned;
        report.apps[*app].moments += 1;

        const QDateTime day = QDateTime(row.at.toTimeZone(timeZone).date(), QTime(0, 0), timeZone);
        const QPair<qint64, QString> key{day.toSecsSinceEpoch(), row.bundleID};
        auto dayTotal = dayIndex.constFind(key);
        if (dayTotal == dayIndex.constEnd()) {
            dayTotal = dayIndex.insert(key, report.days.size());
            report.days.append({day, row.bundleID, 0});
        }
        report.days[*dayTotal].seconds += earned;
    }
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
