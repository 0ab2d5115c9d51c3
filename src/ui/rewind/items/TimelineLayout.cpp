#include "ui/rewind/items/TimelineLayout.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrik::rewind {

double BarScale::secondsPerPoint() const
{
    return span / std::max(width, 1.0);
}

double BarScale::xOf(double time) const
{
    return (time - viewStart) / secondsPerPoint();
}

double BarScale::timeAt(double x) const
{
    return viewStart + x * secondsPerPoint();
}

double minimumBandWidth(double bucketSeconds, const BarScale& scale)
{
    return std::max(bucketSeconds / scale.secondsPerPoint(), 2.0);
}

std::vector<Band> buildBands(const std::vector<BarMoment>& moments, const BarScale& scale, double minWidth)
{
    std::vector<Band> finished;
    std::vector<Band> open;
    QHash<QString, std::size_t> openIndex;
    const double margin = 3 * minWidth;
    for (const BarMoment& moment : moments) {
        const double x = scale.xOf(moment.at);
        if (!(x > -margin && x < scale.width + margin))
            continue;
        const auto found = openIndex.constFind(moment.bundleID);
        if (found != openIndex.cend()) {
            Band& band = open[*found];
            if (x - band.end <= minWidth) {
                band.end = std::max(band.end, x + minWidth);
                continue;
            }
            finished.push_back(band);
            band = Band{moment.bundleID, x, x + minWidth};
            continue;
        }
        openIndex.insert(moment.bundleID, open.size());
        open.push_back(Band{moment.bundleID, x, x + minWidth});
    }
    finished.insert(finished.end(), open.begin(), open.end());
    std::stable_sort(finished.begin(), finished.end(), [](const Band& a, const Band& b) { return a.start < b.start; });
    return finished;
}

std::optional<std::size_t> nearestMoment(const std::vector<BarMoment>& moments, double time, double tolerance)
{
    std::optional<std::size_t> best;
    double bestDistance = tolerance;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const double distance = std::abs(time - moments[i].at);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

double tickStep(double span)
{
    if (span < 1200)
        return 60;
    if (span < 5400)
        return 300;
    if (span < 14400)
        return 900;
    if (span < 43200)
        return 3600;
    if (span < 259200)
        return 21600;
    return 86400;
}

namespace {

double secondsOf(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateTimeOf(double seconds, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), zone);
}

} // namespace

std::vector<Tick> timeTicks(double viewStart, double span, const QTimeZone& zone)
{
    std::vector<Tick> ticks;
    if (!(span > 0) || !std::isfinite(viewStart))
        return ticks;
    const double step = tickStep(span);
    const double end = viewStart + span;
    QDate day = dateTimeOf(viewStart, zone).date();
    QDateTime dayStart = day.startOfDay(zone);
    // Each local day restarts the count at its midnight, and a tick keeps its
    // wall-clock time across a daylight-saving change: on a 23-hour day the
    // six-hour ticks still read 6:00, 12:00 and 18:00.
    while (secondsOf(dayStart) <= end) {
        const QDateTime nextStart = day.addDays(1).startOfDay(zone);
        const double from = secondsOf(dayStart);
        const double to = secondsOf(nextStart);
        const int offset = zone.offsetFromUtc(dayStart);
        const double skipped = std::max(std::floor((viewStart - from) / step) - 1, 0.0);
        double last = -std::numeric_limits<double>::infinity();
        for (double k = skipped;; ++k) {
            const double raw = from + k * step;
            const double t = raw - (zone.offsetFromUtc(dateTimeOf(raw, zone)) - offset);
            if (t >= to || t > end || raw > to + 86400)
                break;
            if (t <= last || t < viewStart)
                continue;
            last = t;
            ticks.push_back(Tick{t, k == 0});
        }
        day = day.addDays(1);
        dayStart = nextStart;
    }
    return ticks;
}

QString tickLabel(const Tick& tick, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime time = dateTimeOf(tick.at, zone);
    if (tick.midnight)
        return locale.toString(time.date(), QStringLiteral("d MMM"));
    // Some locales' short time carries seconds; a tick never does.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return locale.toString(time.time(), format);
}

QString playheadLabel(double time, const QTimeZone& zone, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(dateTimeOf(time, zone).time(), format);
}

double bucketSecondsFor(double span, double width)
{
    return span / std::max(width / 12.0, 8.0);
}

double hoverCardCenterX(double pointerX, double width)
{
    return std::min(width - 90, std::max(pointerX, 90.0));
}

double bubbleX(double playheadX, double bubbleWidth, double width)
{
    return std::min(std::max(playheadX - bubbleWidth / 2, 0.0), width - bubbleWidth);
}

} // namespace tavrik::rewind
