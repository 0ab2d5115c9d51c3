#include "capture/ActivityMonitor.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/session/SessionSources.h"
#include "platform/x11/FrontAppSourceX11.h"
#include "platform/x11/IdleTimeSourceX11.h"

#include <algorithm>

namespace tavrik {

ActivitySources ActivitySources::system()
{
    ActivitySources sources;
    sources.sleep = makeSleepSource();
    sources.screenLock = makeScreenLockSource();
    sources.screenSaver = makeScreenSaverSource();
    sources.lowPower = makeLowPowerSource();
    sources.thermal = makeThermalSource();
    sources.idle = std::make_unique<IdleTimeSourceX11>();
    sources.displayPower = std::make_unique<DisplayPowerSourceX11>();
    sources.frontApp = std::make_unique<FrontAppSourceX11>();
    return sources;
}

ActivityMonitor::ActivityMonitor(ActivitySources sources, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_clock(clock)
{
}

ActivityMonitor::~ActivityMonitor() = default;

template <class Change>
void ActivityMonitor::reevaluate(Change change)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ActivityInputs next = m_inputs;
    change(next);
    if (next == m_inputs)
        return;
    m_inputs = next;
    emit inputsChanged();
    const CaptureIntent intent = m_inputs.intent(m_clock.now(), kIdleThreshold);
    if (intent == m_intent)
        return;
    m_intent = intent;
    emit intentChanged(m_intent);
    qCInfo(lcCapture, "Capture intent: %s", qUtf8Printable(m_intent.description()));
}

void ActivityMonitor::setExcludedBundleIDs(const QSet<QString>& ids)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (ids != m_excludedBundleIDs) {
        m_excludedBundleIDs = ids;
        emit excludedBundleIDsChanged();
    }
    refreshFrontmost();
}

void ActivityMonitor::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_started)
        return;
    m_started = true;
    if (m_sources.sleep)
        m_sources.sleep->start([this](bool asleep) { asleep ? willSleep() : didWake(); });
    if (m_sources.screenLock)
        m_sources.screenLock->start([this](bool locked) { locked ? screenLocked() : screenUnlocked(); });
    if (m_sources.screenSaver)
        m_sources.screenSaver->start([this](bool active) { active ? screenSaverStarted() : screenSaverStopped(); });
    if (m_sources.lowPower)
        m_sources.lowPower->start([this](bool) { refreshPowerState(); });
    if (m_sources.frontApp)
        m_sources.frontApp->start([this] { refreshFrontmost(); });
    refreshPowerState();
    refreshFrontmost();
    // The first poll runs at once, then one every interval.
    pollIdle();
    m_idleTask = m_clock.scheduleRepeating(
        kIdlePollInterval, [this] { pollIdle(); }, std::chrono::milliseconds(500));
    qCInfo(lcCapture, "ActivityMonitor started");
}

void ActivityMonitor::setRecordingEnabled(bool enabled)
{
    reevaluate([&](ActivityInputs& in) { in.recordingEnabled = enabled; });
}

void ActivityMonitor::setScreenRecordingGranted(bool granted)
{
    reevaluate([&](ActivityInputs& in) { in.screenRecordingGranted = granted; });
}

void ActivityMonitor::setPrivacy(bool privateWindow, bool secureFieldFocused)
{
    reevaluate([&](ActivityInputs& in) {
        in.privateWindow = privateWindow;
        in.secureFieldFocused = secureFieldFocused;
    });
}

void ActivityMonitor::setSnoozedUntil(const std::optional<QDateTime>& until)
{
    reevaluate([&](ActivityInputs& in) { in.snoozedUntil = until; });
    // The pause ends at the minute every surface names, not at the next poll
    // after it; the poll still ends one whose timer the wall clock outran.
    m_snoozeEnd.cancel();
    if (!m_inputs.snoozedUntil)
        return;
    const qint64 left = std::max<qint64>(0, m_clock.now().msecsTo(*m_inputs.snoozedUntil));
    m_snoozeEnd = m_clock.schedule(std::chrono::milliseconds(left), [this] {
        const QDateTime now = m_clock.now();
        reevaluate([&](ActivityInputs& in) {
            if (in.snoozedUntil && *in.snoozedUntil <= now)
                in.snoozedUntil.reset();
        });
    });
}

void ActivityMonitor::willSleep()
{
    reevaluate([](ActivityInputs& in) { in.systemAsleep = true; });
}

void ActivityMonitor::didWake()
{
    reevaluate([](ActivityInputs& in) { in.systemAsleep = false; });
}

void ActivityMonitor::screensDidSleep()
{
    reevaluate([](ActivityInputs& in) { in.displaysAsleep = true; });
}

void ActivityMonitor::screensDidWake()
{
    reevaluate([](ActivityInputs& in) { in.displaysAsleep = false; });
}

void ActivityMonitor::screenLocked()
{
    reevaluate([](ActivityInputs& in) { in.screenLocked = true; });
}

void ActivityMonitor::screenUnlocked()
{
    reevaluate([](ActivityInputs& in) { in.screenLocked = false; });
}

void ActivityMonitor::screenSaverStarted()
{
    reevaluate([](ActivityInputs& in) { in.screenSaverActive = true; });
}

void ActivityMonitor::screenSaverStopped()
{
    reevaluate([](ActivityInputs& in) { in.screenSaverActive = false; });
}

void ActivityMonitor::refreshFrontmost()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::optional<QString> id;
    if (m_sources.frontApp) {
        if (const auto front = m_sources.frontApp->frontApp(); front && !front->appID.isEmpty())
            id = front->appID;
    }
    if (id != m_frontmostBundleID) {
        m_frontmostBundleID = id;
        emit frontmostBundleIDChanged();
    }
    const bool excluded = id && m_excludedBundleIDs.contains(*id);
    reevaluate([&](ActivityInputs& in) { in.frontmostExcluded = excluded; });
}

void ActivityMonitor::refreshPowerState()
{
    const bool lowPower = m_sources.lowPower && m_sources.lowPower->value();
    const ThermalState thermal = m_sources.thermal ? m_sources.thermal->thermalState() : ThermalState::nominal;
    reevaluate([&](ActivityInputs& in) {
        in.lowPowerMode = lowPower;
        in.thermalState = thermal;
    });
}

void ActivityMonitor::pollIdle()
{
    const QDateTime now = m_clock.now();
    // Unknown idle time reads as "just active": no pause for a reason nobody can see.
    const double idle = m_sources.idle ? m_sources.idle->idleSeconds().value_or(0.0) : 0.0;
    reevaluate([&](ActivityInputs& in) {
        in.idleSeconds = idle;
        if (in.snoozedUntil && *in.snoozedUntil <= now)
            in.snoozedUntil.reset();
        if (m_sources.displayPower)
            in.displaysAsleep = m_sources.displayPower->displaysAsleep();
        if (m_sources.thermal)
            in.thermalState = m_sources.thermal->thermalState();
    });
}

} // namespace tavrik
