#include "insights/FocusReport.h"

#include "database/Connection.h"
#include "insights/TimeReport.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

constexpr double kJoinGap = 300; // a return within five minutes continues
constexpr double kGlanceSeconds = 45;

double secondsBetween(const QDateTime& a, const QDateTime& b)
{
    return double(a.msecsTo(b)) / 1000.0;
}

} // namespace

FocusReport FocusReport::build(Connection& reader, const QDateTime& from, const QDateTime& to)
{
    QList<Moment> moments;
    Statement statement = reader.prepare("SELECT capturedAt, bundleID, appName FROM capture INDEXED BY capture_report_on_capturedAt "
                                         "WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard' AND displayID = 0 "
                                         "ORDER BY capturedAt");
    statement.bindAll(from, to);
    while (statement.step()) {
        QString bundleID = statement.get<QString>(1);
        // Runs of one app share the name already read.
        if (!moments.isEmpty() && moments.last().bundleID == bundleID)
            moments.append({statement.get<QDateTime>(0), moments.last().bundleID, moments.last().appName});
        else
            moments.append({statement.get<QDateTime>(0), std::move(bundleID), statement.get<QString>(2)});
    }
    return compute(moments);
}

FocusReport FocusReport::compute(const QList<Moment>& moments)
{
    FocusReport report;
    QList<Stretch> raw;
    raw.reserve(moments.size());
    for (qsizetype i = 0; i < moments.size(); ++i) {
        const Moment& moment = moments[i];
        const QDateTime next = i + 1 < moments.size() ? moments[i + 1].at : moment.at.addSecs(qint64(TimeReport::kMaxCredit));
        const double credit = TimeReport::credit(moment.at, next);
        const QDateTime end = moment.at.addMSecs(qint64(std::llround(credit * 1000)));
        if (!raw.isEmpty() && raw.last().bundleID == moment.bundleID && secondsBetween(raw.last().end, moment.at) <= kJoinGap) {
            raw.last().seconds += credit;
            raw.last().end = end;
        } else {
            raw.append({moment.bundleID, moment.appName, moment.at, end, credit});
        }
    }
    for (const Stretch& stretch : raw)
        report.activeSeconds += stretch.seconds;

    report.stretches.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        Stretch open = raw[i];
        qsizetype at = i + 1;
        while (at + 1 < raw.size() && raw[at].seconds < kGlanceSeconds && raw[at + 1].bundleID == open.bundleID
               && secondsBetween(open.end, raw[at + 1].start) <= kJoinGap) {
            auto entry = std::find_if(report.glances.begin(), report.glances.end(),
                                      [&](const Glances& g) { return g.bundleID == raw[at].bundleID; });
            if (entry == report.glances.end()) {
                report.glances.append({raw[at].bundleID, raw[at].appName, 0});
                entry = report.glances.end() - 1;
            }
            entry->count += 1;
            open.seconds += raw[at + 1].seconds;
            open.end = raw[at + 1].end;
            at += 2;
        }
        report.stretches.append(std::move(open));
        i = at;
    }

    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (secondsBetween(raw[i - 1].end, raw[i].start) <= kJoinGap)
            report.switches += 1;
    }
    std::sort(report.glances.begin(), report.glances.end(), [](const Glances& a, const Glances& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.appName < b.appName;
    });
    return report;
}

double FocusReport::deepSeconds() const
{
    double total = 0;
    for (const Stretch& stretch : stretches) {
        if (stretch.seconds >= kDeepSeconds)
            total += stretch.seconds;
    }
    return total;
}

QList<FocusReport::Stretch> FocusReport::deepStretches() const
{
    QList<Stretch> deep;
    std::copy_if(stretches.begin(), stretches.end(), std::back_inserter(deep),
                 [](const Stretch& stretch) { return stretch.seconds >= kDeepSeconds; });
    std::stable_sort(deep.begin(), deep.end(), [](const Stretch& a, const Stretch& b) { return a.seconds > b.seconds; });
    return deep;
}

std::optional<FocusReport::Stretch> FocusReport::longest() const
{
    if (stretches.isEmpty())
        return std::nullopt;
    // The first of equal ones: max_element keeps the earliest.
    return *std::max_element(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.seconds < b.seconds; });
}

double FocusReport::switchRate() const
{
    return activeSeconds > 0 ? switches / (activeSeconds / 3600.0) : 0;
}

} // namespace tavrik
