#include "ui/settings/GeneralSettingsModel.h"

#include "common/MainThread.h"

#include <QPointer>

namespace tavrik {

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

template <class T>
T read(const std::function<T()>& getter)
{
    return getter ? getter() : T{};
}

} // namespace

const QStringList& GeneralSettingsModel::shortcutNames()
{
    static const QStringList names{QStringLiteral("search"), QStringLiteral("rewind"), QStringLiteral("remember")};
    return names;
}

GeneralSettingsModel::GeneralSettingsModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_desktop(new DesktopSessionModel(std::move(m_services.desktop), this))
    , m_loginItemEnabled(read(m_services.loginItemEnabled))
{
    checkNotifications();
}

void GeneralSettingsModel::checkNotifications()
{
    if (!m_services.notificationsAvailable)
        return;
    m_services.notificationsAvailable([self = QPointer<GeneralSettingsModel>(this)](bool available) {
        if (!self || self->m_notificationsAvailable == available)
            return;
        self->m_notificationsAvailable = available;
        emit self->changed();
    });
}

QString GeneralSettingsModel::notificationsDetail() const
{
    if (!m_notificationsAvailable)
        return QString::fromLatin1(kNoNotificationService);
    return QStringLiteral("A note when a digest or a workflow output is ready. Never any content.");
}

QString GeneralSettingsModel::loginItemDetail() const
{
    // A login start opens no window; without a tray the applications menu
    // is the way back in.
    if (m_services.trayAvailable && !m_services.trayAvailable())
        return QStringLiteral("Tavrik starts recording in the background when you sign in. Open it from your applications menu.");
    return QStringLiteral("Tavrik opens in the tray when you sign in.");
}

QVariantList GeneralSettingsModel::permissionRows() const
{
    const bool wayland = m_desktop->wayland();
    const auto row = [](const char* name, const char* title, const QString& detail, bool ok, const char* badge, const char* action) {
        return QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)},   {QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("detail"), detail},                    {QStringLiteral("ok"), ok},
                           {QStringLiteral("badge"), QString::fromUtf8(badge)}, {QStringLiteral("action"), QString::fromLatin1(action)}};
    };
    QVariantList rows;
    const bool screen = screenRecordingGranted();
    if (wayland)
        rows << row("screenRecording", "Screen", QStringLiteral("Shared through your desktop's screen-sharing dialog, with window titles."),
                    screen, screen ? "Shared" : "Not shared", "");
    else
        rows << row("screenRecording", "Screen",
                    screen ? QStringLiteral("This X11 session shows Tavrik the screen and window titles; nothing needs allowing.")
                           : QStringLiteral("Tavrik records the screen of an X11 session. Sign in to one, then start Tavrik again."),
                    screen, screen ? "Available" : "Not available", "");
    const bool text = accessibilityGranted();
    rows << row("accessibility", "On-screen text",
                text ? QStringLiteral("Read exactly from apps and browser pages through your desktop's accessibility service.")
                     : QStringLiteral("Your desktop's accessibility service is off, so text is recognized from pixels. Turn it on to "
                                      "read text and browser addresses exactly."),
                text, text ? "On" : "Off", text || !m_services.requestAccessibility ? "" : "Turn on");
    if (m_services.microphoneAvailable) {
        const bool microphone = m_services.microphoneAvailable();
        const QString problem = m_services.microphoneProblem ? m_services.microphoneProblem() : QString();
        rows << row("microphone", "Microphone",
                    microphone ? QStringLiteral("For meetings you record: the sound server's default input.")
                               : problem + QStringLiteral(" Then press Check again."),
                    microphone,
                    microphone                 ? "Ready"
                        : !m_services.soundServerMissing ? "Not found"
                        : m_services.soundServerMissing() ? "No sound server"
                                                          : "No microphone",
                    microphone ? "" : "Check again");
    }
    rows << row("notifications", "Notifications",
                m_notificationsAvailable ? QStringLiteral("Shown by your desktop's notification service.")
                                         : QString::fromLatin1(kNoNotificationService) + QStringLiteral(" Then press Check again."),
                m_notificationsAvailable, m_notificationsAvailable ? "Available" : "No service",
                m_notificationsAvailable ? "" : "Check again");
    return rows;
}

void GeneralSettingsModel::permissionAction(const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (name == QLatin1String("accessibility") && m_services.requestAccessibility)
        m_services.requestAccessibility();
    else if (name == QLatin1String("microphone") && m_services.checkMicrophone)
        m_services.checkMicrophone();
    else if (name == QLatin1String("notifications"))
        checkNotifications();
}

bool GeneralSettingsModel::recordingEnabled() const
{
    return read(m_services.isRecordingEnabled);
}
QString GeneralSettingsModel::recordingDetail() const
{
    if (!screenRecordingGranted())
        return QStringLiteral("Needs the screen (Permissions, below).");
    if (canResume())
        return m_services.recordingState().label() + QStringLiteral(". Nothing is remembered until then.");
    return {};
}

bool GeneralSettingsModel::canResume() const
{
    return m_services.recordingState && m_services.resume && m_services.recordingState().isResumable();
}

bool GeneralSettingsModel::captureAllDisplays() const
{
    return read(m_services.captureAllDisplays);
}
bool GeneralSettingsModel::notifications() const
{
    // Nothing can be shown without a service, whatever the setting holds.
    return m_notificationsAvailable && read(m_services.notifications);
}
bool GeneralSettingsModel::screenRecordingGranted() const
{
    return read(m_services.screenRecordingGranted);
}
bool GeneralSettingsModel::accessibilityGranted() const
{
    return read(m_services.accessibilityGranted);
}
bool GeneralSettingsModel::checksAutomatically() const
{
    return read(m_services.checksAutomatically);
}

QVariantMap GeneralSettingsModel::shortcutKeys() const
{
    QVariantMap keys;
    for (const QString& name : shortcutNames()) {
        const QString raw = m_services.shortcut ? m_services.shortcut(name) : QString();
        // "+" is never a key of a stored combination, so it only joins.
        keys.insert(name, raw.isEmpty() ? QStringList() : raw.split(u'+'));
    }
    return keys;
}

QVariantMap GeneralSettingsModel::shortcutProblems() const
{
    QVariantMap problems;
    for (const QString& name : shortcutNames()) {
        const QString current = m_services.shortcutProblem ? m_services.shortcutProblem(name) : QString();
        const QVariant problem = m_shortcutProblems.value(name, current);
        if (!problem.toString().isEmpty())
            problems.insert(name, problem);
    }
    return problems;
}

QString GeneralSettingsModel::versionText() const
{
    return QStringLiteral("Tavrik %1 (%2)").arg(m_services.version, m_services.build);
}

void GeneralSettingsModel::setRecordingEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The switch is off limits without the permission; a stray call changes nothing.
    if (!screenRecordingGranted() || !m_services.setRecordingEnabled)
        return;
    m_services.setRecordingEnabled(enabled);
    emit changed();
}

void GeneralSettingsModel::resume()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canResume())
        return;
    m_services.resume();
    emit changed();
}

void GeneralSettingsModel::setCaptureAllDisplays(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setCaptureAllDisplays)
        m_services.setCaptureAllDisplays(on);
    emit changed();
}

void GeneralSettingsModel::setNotifications(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setNotifications)
        m_services.setNotifications(on);
    emit changed();
}

void GeneralSettingsModel::setLoginItemEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<QString> failure = m_services.setLoginItemEnabled ? m_services.setLoginItemEnabled(enabled) : std::nullopt;
    m_loginItemMessage = failure.value_or(QString());
    m_loginItemEnabled = read(m_services.loginItemEnabled);
    emit changed();
}

void GeneralSettingsModel::startRecording(const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!shortcutNames().contains(name))
        return;
    m_recordingShortcut = name;
    m_shortcutProblems.remove(name);
    emit changed();
}

void GeneralSettingsModel::stopRecording()
{
    if (m_recordingShortcut.isEmpty())
        return;
    m_recordingShortcut.clear();
    emit changed();
}

bool GeneralSettingsModel::keyPressed(int key, int modifiers)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_recordingShortcut.isEmpty())
        return false;
    if (isModifierKey(key))
        return true; // the key itself is still to come
    const Qt::KeyboardModifiers held =
        Qt::KeyboardModifiers(modifiers) & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString name = m_recordingShortcut;
    if (held == Qt::NoModifier && key == Qt::Key_Escape) {
        m_shortcutProblems.remove(name);
        stopRecording();
        return true;
    }
    if (held == Qt::NoModifier && key == Qt::Key_Backspace) {
        store(name, std::nullopt);
        return true;
    }
    // Shift alone would take a capital letter from every other window.
    if (!(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        m_shortcutProblems.insert(name, QString::fromLatin1(kNeedsModifier));
        emit changed();
        return true;
    }
    store(name, KeyCombination{key == Qt::Key_Backtab ? Qt::Key_Tab : Qt::Key(key), held});
    return true;
}

void GeneralSettingsModel::store(const QString& name, const std::optional<KeyCombination>& combination)
{
    const std::optional<QString> problem = m_services.setShortcut ? m_services.setShortcut(name, combination) : std::nullopt;
    if (problem)
        m_shortcutProblems.insert(name, *problem);
    else
        m_shortcutProblems.remove(name);
    m_recordingShortcut.clear();
    emit changed();
}

void GeneralSettingsModel::resetShortcut(const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!shortcutNames().contains(name))
        return;
    if (m_services.resetShortcut)
        m_services.resetShortcut(name);
    m_shortcutProblems.remove(name);
    if (m_recordingShortcut == name)
        m_recordingShortcut.clear();
    emit changed();
}

void GeneralSettingsModel::checkForUpdates()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_updateMessage = m_services.checkForUpdates ? m_services.checkForUpdates() : QString();
    emit changed();
}

void GeneralSettingsModel::setChecksAutomatically(bool on)
{
    if (m_services.setChecksAutomatically)
        m_services.setChecksAutomatically(on);
    emit changed();
}

void GeneralSettingsModel::openLicenses()
{
    if (m_services.openLicenses)
        m_services.openLicenses();
}

void GeneralSettingsModel::showWelcome()
{
    if (m_services.showWelcome)
        m_services.showWelcome();
}

} // namespace tavrik
