#include "insights/FocusReport.h"

#include "common/DateForm.h"
#include "database/Connection.h"
#include "database/Statement.h"
#include "database/StoredUtf8.h"
#include "insights/TimeReport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik {

namespace {

constexpr double kJoinGap = 300; // a return within five minutes continues
constexpr double kGlanceSeconds = 45;

double secondsBetween(const QDateTime& a, const QDateTime& b)
{
    return double(a.msecsTo(b)) / 1000.0;
}

// TimeReport::credit over milliseconds since the epoch.
double credit(qint64 at, qint64 next)
{
    const double gap = double(next - at) / 1000.0;
    return gap < 0 ? 0 : std::min(gap, TimeReport::kMaxCredit);
}

// Runs of one app folded into the report as they come: activity and
// switches from each pair of runs, and a short glance between two runs of
// the same app absorbed into the first. A run waits as `m_open` while the
// one after it waits as a possible glance.
class Absorber {
public:
    void add(FocusReport::Stretch run)
    {
        m_report.activeSeconds += run.seconds;
        if (m_hasPrevious && secondsBetween(m_previousEnd, run.start) <= kJoinGap)
            m_report.switches += 1;
        m_hasPrevious = true;
        m_previousEnd = run.end;
        fold(std::move(run));
    }

    FocusReport finish()
    {
        if (m_open)
            m_report.stretches.append(std::move(*m_open));
        if (m_glance)
            m_report.stretches.append(std::move(*m_glance));
        std::sort(m_report.glances.begin(), m_report.glances.end(), [](const FocusReport::Glances& a, const FocusReport::Glances& b) {
            if (a.count != b.count)
                return a.count > b.count;
            return a.appName < b.appName;
        });
        return std::move(m_report);
    }

private:
    void fold(FocusReport::Stretch run)
    {
        if (!m_open) {
            m_open = std::move(run);
            return;
        }
        if (!m_glance) {
            m_glance = std::move(run);
            return;
        }
        if (m_glance->seconds < kGlanceSeconds && run.bundleID == m_open->bundleID && secondsBetween(m_open->end, run.start) <= kJoinGap) {
            auto entry = std::find_if(m_report.glances.begin(), m_report.glances.end(),
                                      [&](const FocusReport::Glances& g) { return g.bundleID == m_glance->bundleID; });
            if (entry == m_report.glances.end()) {
                m_report.glances.append({m_glance->bundleID, m_glance->appName, 0});
                entry = m_report.glances.end() - 1;
            }
            entry->count += 1;
            m_open->seconds += run.seconds;
            m_open->end = run.end;
            m_glance.reset();
            return;
        }
        m_report.stretches.append(std::move(*m_open));
        m_open = std::move(m_glance);
        m_glance = std::move(run);
    }

    FocusReport m_report;
    bool m_hasPrevious = false;
    QDateTime m_previousEnd;
    std::optional<FocusReport::Stretch> m_open;
    std::optional<FocusReport::Stretch> m_glance;
};

// Moments folded into the runs of one app as they come, so a week of
// moments is never held: a moment's credit needs the next moment's time, so
// one moment waits, and a run's end is made from its last moment when the
// run closes.
class Runs {
public:
    void add(const QDateTime& at, qint64 atMs, const QString& bundleID, const QString& appName)
    {
        if (m_waiting)
            settle(atMs);
        m_moment = {at, atMs, bundleID, appName};
        m_waiting = true;
    }

    FocusReport finish()
    {
        if (m_waiting)
            settle(m_moment.atMs + qint64(TimeReport::kMaxCredit) * 1000);
        m_waiting = false;
        close();
        return m_absorber.finish();
    }

private:
    struct Moment {
        QDateTime at;
        qint64 atMs = 0;
        QString bundleID;
        QString appName;
    };

    void settle(qint64 nextMs)
    {
        const double c = credit(m_moment.atMs, nextMs);
        const qint64 creditMs = std::llround(c * 1000);
        if (m_open && m_openBundleID == m_moment.bundleID && double(m_moment.atMs - m_endMs) / 1000.0 <= kJoinGap) {
            m_seconds += c;
        } else {
            close();
            m_open = true;
            m_openBundleID = m_moment.bundleID;
            m_openAppName = m_moment.appName;
            m_start = m_moment.at;
            m_seconds = c;
        }
        m_last = m_moment.at;
        m_lastCreditMs = creditMs;
        m_endMs = m_moment.atMs + creditMs;
    }

    void close()
    {
        if (!m_open)
            return;
        m_absorber.add({m_openBundleID, m_openAppName, m_start, m_last.addMSecs(m_lastCreditMs), m_seconds});
        m_open = false;
    }

    Moment m_moment; // waiting for the next moment's time
    bool m_waiting = false;
    bool m_open = false;
    QString m_openBundleID;
    QString m_openAppName;
    QDateTime m_start;
    QDateTime m_last; // the run's last moment
    qint64 m_lastCreditMs = 0;
    qint64 m_endMs = 0; // milliseconds since the epoch
    double m_seconds = 0;
    Absorber m_absorber;
};

} // namespace

FocusReport FocusReport::build(Connection& reader, const QDateTime& from, const QDateTime& to)
{
    Runs runs;
    Statement statement = reader.prepare("SELECT capturedAt, bundleID, appName FROM capture INDEXED BY capture_report_on_capturedAt "
                                         "WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard' AND displayID = 0 "
                                         "ORDER BY capturedAt");
    statement.bindAll(from, to);
    std::string lastBytes;
    QString bundleID;
    QString appName;
    bool first = true;
    while (statement.step()) {
        const auto parsed = DateForm::storedTextToMsecs(storedUtf8(statement, 0));
        // Anything but the stored form throws the usual mismatch there.
        const qint64 atMs = parsed ? *parsed : statement.get<QDateTime>(0).toMSecsSinceEpoch();
        // Runs of one app share the name already read.
        const std::string_view bytes = storedUtf8(statement, 1);
        if (first || bytes != lastBytes) {
            QString read = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            if (first || read != bundleID) {
                bundleID = std::move(read);
                appName = statement.get<QString>(2);
            }
            lastBytes.assign(bytes);
            first = false;
        }
        runs.add(QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC), atMs, bundleID, appName);
    }
    return runs.finish();
}

FocusReport FocusReport::compute(const QList<Moment>& moments)
{
    Runs runs;
    for (const Moment& moment : moments)
        runs.add(moment.at, moment.at.toMSecsSinceEpoch(), moment.bundleID, moment.appName);
    return runs.finish();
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
