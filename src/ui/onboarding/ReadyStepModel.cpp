#include "ui/onboarding/ReadyStepModel.h"

#include "common/MainThread.h"

namespace tavrik {

ReadyStepModel::ReadyStepModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_tray = !m_services.trayAvailable || m_services.trayAvailable();
    m_shown = shown();
    // Read once: the desktop is asked again only after a change from here.
    m_openAtLogin = loginItemEnabled();
}

const QStringList& ReadyStepModel::shortcutNames()
{
    static const QStringList names{QStringLiteral("search"), QStringLiteral("rewind"), QStringLiteral("remember")};
    return names;
}

QVariantMap ReadyStepModel::shortcutKeys() const
{
    QVariantMap keys;
    for (const QString& name : shortcutNames()) {
        const QString raw = m_services.shortcut ? m_services.shortcut(name) : QString();
        // "+" is never a key of a stored combination, so it only joins.
        keys.insert(name, raw.isEmpty() ? QStringList() : raw.split(u'+'));
    }
    return keys;
}

bool ReadyStepModel::recordingEnabled() const
{
    return m_services.isRecordingEnabled && m_services.isRecordingEnabled();
}

QString ReadyStepModel::recordingDetail() const
{
    const bool granted = m_services.screenRecordingGranted && m_services.screenRecordingGranted();
    if (!granted)
        return kRecordingNeedsScreen;
    return m_tray ? kRecordingGranted : kRecordingGrantedNoTray;
}

void ReadyStepModel::setRecordingEnabled(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Usable without the permission: capture itself waits for it.
    if (m_services.setRecordingEnabled)
        m_services.setRecordingEnabled(on);
    refresh();
}

void ReadyStepModel::setOpenAtLogin(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<QString> refusal = m_services.setLoginItemEnabled ? m_services.setLoginItemEnabled(on) : std::nullopt;
    const bool now = loginItemEnabled();
    if (refusal == m_loginMessage && now == m_openAtLogin)
        return;
    m_loginMessage = refusal;
    m_openAtLogin = now;
    emit changed();
}

void ReadyStepModel::refresh()
{
    const Shown now = shown();
    if (now == m_shown)
        return;
    m_shown = now;
    emit changed();
}

ReadyStepModel::Shown ReadyStepModel::shown() const
{
    return {shortcutKeys(), recordingEnabled(), recordingDetail()};
}

bool ReadyStepModel::loginItemEnabled() const
{
    return m_services.loginItemEnabled && m_services.loginItemEnabled();
}

} // namespace tavrik
