#include "ui/settings/GeneralSettingsModel.h"

#include "common/MainThread.h"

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
}

bool GeneralSettingsModel::recordingEnabled() const
{
    return read(m_services.isRecordingEnabled);
}
QString GeneralSettingsModel::recordingDetail() const
{
    if (!screenRecordingGranted())
        return QStringLiteral("Needs Screen Recording permission (below).");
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
    return read(m_services.notifications);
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
