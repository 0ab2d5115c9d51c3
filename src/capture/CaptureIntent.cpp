#include "capture/CaptureIntent.h"

#include <QHash>
#include <QLocale>

#include <array>
#include <cmath>

namespace tavrik {

namespace {

struct ReasonNames {
    PauseReason reason;
    const char* raw;
    const char* text;
};

constexpr std::array<ReasonNames, 12> kReasons = {{
    {PauseReason::noPermission, "noPermission", "no Screen Recording permission"},
    {PauseReason::disabled, "disabled", "recording is off"},
    {PauseReason::snoozed, "snoozed", "paused for a while"},
    {PauseReason::asleep, "asleep", "the computer is asleep"},
    {PauseReason::displaysAsleep, "displaysAsleep", "displays are asleep"},
    {PauseReason::screenLocked, "screenLocked", "screen is locked"},
    {PauseReason::screenSaver, "screenSaver", "screen saver is running"},
    {PauseReason::excludedApp, "excludedApp", "an excluded app is in front"},
    {PauseReason::privateWindow, "privateWindow", "a private browser window is in front"},
    {PauseReason::secureField, "secureField", "a password field is focused"},
    {PauseReason::thermal, "thermal", "the computer is too hot"},
    {PauseReason::idle, "idle", "you've been away"},
}};

const ReasonNames& namesOf(PauseReason reason)
{
    return kReasons[std::size_t(reason)];
}

} // namespace

QString rawValue(PauseReason reason)
{
    return QString::fromLatin1(namesOf(reason).raw);
}

std::optional<PauseReason> pauseReasonFromRawValue(QStringView raw)
{
    for (const ReasonNames& names : kReasons) {
        if (raw == QLatin1String(names.raw))
            return names.reason;
    }
    return std::nullopt;
}

QString pauseReasonText(PauseReason reason)
{
    return QString::fromUtf8(namesOf(reason).text);
}

std::size_t qHash(PauseReason reason, std::size_t seed)
{
    return ::qHash(rawValue(reason), seed);
}

QString CaptureIntent::description() const
{
    if (m_reason)
        return QStringLiteral("Paused: ") + pauseReasonText(*m_reason);
    // At most one fraction digit, and none when it would be zero.
    const double tenths = std::round(m_frameInterval * 10.0);
    const QLocale locale;
    const QString number =
        std::fmod(tenths, 10.0) == 0.0 ? locale.toString(qlonglong(tenths / 10.0)) : locale.toString(tenths / 10.0, 'f', 1);
    return QStringLiteral("Running at 1 frame / ") + number + QStringLiteral(" s");
}

CaptureIntent ActivityInputs::intent(const QDateTime& now, double idleThreshold) const
{
    if (!screenRecordingGranted)
        return CaptureIntent::paused(PauseReason::noPermission);
    if (!recordingEnabled)
        return CaptureIntent::paused(PauseReason::disabled);
    if (snoozedUntil && *snoozedUntil > now)
        return CaptureIntent::paused(PauseReason::snoozed);
    if (systemAsleep)
        return CaptureIntent::paused(PauseReason::asleep);
    if (displaysAsleep)
        return CaptureIntent::paused(PauseReason::displaysAsleep);
    if (screenLocked)
        return CaptureIntent::paused(PauseReason::screenLocked);
    if (screenSaverActive)
        return CaptureIntent::paused(PauseReason::screenSaver);
    if (frontmostExcluded)
        return CaptureIntent::paused(PauseReason::excludedApp);
    if (privateWindow)
        return CaptureIntent::paused(PauseReason::privateWindow);
    if (secureFieldFocused)
        return CaptureIntent::paused(PauseReason::secureField);
    if (thermalState == ThermalState::critical)
        return CaptureIntent::paused(PauseReason::thermal);
    if (idleSeconds >= idleThreshold)
        return CaptureIntent::paused(PauseReason::idle);
    if (thermalState == ThermalState::serious)
        return CaptureIntent::running(5.0);
    if (lowPowerMode)
        return CaptureIntent::running(2.0);
    return CaptureIntent::running(1.0);
}

} // namespace tavrik
