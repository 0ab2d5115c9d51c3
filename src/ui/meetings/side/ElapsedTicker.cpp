#include "ui/meetings/side/ElapsedTicker.h"

#include "common/MainThread.h"

#include <atomic>
#include <cmath>

namespace tavrik {

namespace {
std::atomic<Clock*> g_clock{nullptr};
}

ElapsedTicker::ElapsedTicker(QObject* parent)
    : QObject(parent)
    , m_clock(clock())
{
    TAVRIK_ASSERT_MAIN_THREAD();
}

ElapsedTicker::~ElapsedTicker() = default;

void ElapsedTicker::setClock(Clock* clock)
{
    g_clock = clock;
}

Clock& ElapsedTicker::clock()
{
    Clock* chosen = g_clock.load();
    return chosen ? *chosen : Clock::system();
}

QString ElapsedTicker::clockText(double seconds)
{
    // Past about 292 billion years the whole seconds leave 64 bits.
    if (!std::isfinite(seconds) || seconds >= 9.2e18)
        return QStringLiteral("0:00");
    std::int64_t s = std::int64_t(std::trunc(seconds));
    if (s < 0)
        s = 0;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ElapsedTicker::setSince(const QDateTime& since)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_since == since)
        return;
    m_since = since;
    emit sinceChanged();
    restart();
}

void ElapsedTicker::setActive(bool active)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    restart();
}

void ElapsedTicker::restart()
{
    update();
    // Hidden, no timer runs: the text stays as last drawn.
    if (m_active && m_since.isValid())
        m_timer = m_clock.scheduleRepeating(kInterval, [this] { update(); });
    else
        m_timer.cancel();
}

void ElapsedTicker::update()
{
    const QString text = m_since.isValid() ? clockText(double(m_since.msecsTo(m_clock.now())) / 1000.0) : QStringLiteral("0:00");
    if (text != m_text) {
        m_text = text;
        emit textChanged();
    }
}

} // namespace tavrik
