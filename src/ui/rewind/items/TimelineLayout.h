#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace tavrik::rewind {

// The geometry of the timeline bar, kept apart from the item so each rule can
// be checked as a table. Times are seconds since 1970-01-01 UTC (double, so
// sub-second moments survive); x positions are points from the left edge of
// the drawing area.

struct BarMoment {
    double at = 0;
    QString bundleID;
};

// One app's stretch on the bar; exists only while one frame is drawn.
struct Band {
    QString bundleID;
    double start = 0;
    double end = 0;
    bool operator==(const Band&) const = default;
};

struct Tick {
    double at = 0;
    bool midnight = false; // local midnight: the label shows the day
    bool operator==(const Tick&) const = default;
};

// The visible window mapped onto a drawing area `width` points wide.
struct BarScale {
    double viewStart = 0;
    double span = 7200; // seconds
    double width = 0;

    double secondsPerPoint() const;
    double xOf(double time) const;
    double timeAt(double x) const;
};

// The app bands of the moments near the visible window, in one pass with an
// open band per app: a moment within `minWidth` points of its app's open band
// extends it, a wider gap starts a new band. Moments further than three
// minimum widths outside the area take no part. Sorted by start.
std::vector<Band> buildBands(const std::vector<BarMoment>& moments, const BarScale& scale, double minWidth);

// Band width of one bucket, never below 2 points.
double minimumBandWidth(double bucketSeconds, const BarScale& scale);

// The moment strictly closer to `time` than `tolerance` seconds and closest of
// all; the earlier in the list wins a tie.
std::optional<std::size_t> nearestMoment(const std::vector<BarMoment>& moments, double time, double tolerance);

// Seconds between ticks for a visible span.
double tickStep(double span);

// The ticks inside [viewStart, viewStart + span]. They count from local
// midnight in `zone`, day by day, so a day's first tick sits on its midnight
// also in zones half an hour off UTC and on days that daylight saving makes
// shorter or longer.
std::vector<Tick> timeTicks(double viewStart, double span, const QTimeZone& zone);

// "12 Mar" at midnight, else the locale's short time ("9:30 AM", "09:30").
QString tickLabel(const Tick& tick, const QTimeZone& zone, const QLocale& locale);
// The playhead's time with seconds in the locale's clock style.
QString playheadLabel(double time, const QTimeZone& zone, const QLocale& locale);

// One moment bucket for every 12 points, at least 8 across the bar.
double bucketSecondsFor(double span, double width);

// Where the hover card's centre goes for a pointer at `pointerX`.
double hoverCardCenterX(double pointerX, double width);

// The time-bubble's left edge: centred on the playhead, kept inside the bar.
double bubbleX(double playheadX, double bubbleWidth, double width);

} // namespace tavrik::rewind
