#include "app/GlobalShortcuts.h"

#include "common/Log.h"
#include "common/MainThread.h"

#include <algorithm>

namespace tavrik {

namespace {

QString problemText(GlobalHotkeys::Failure failure, const KeyCombination& combination)
{
    const QString text = rawValue(combination);
    switch (failure) {
    case GlobalHotkeys::Failure::alreadyInUse:
        return QStringLiteral("%1 is already in use.").arg(text);
    case GlobalHotkeys::Failure::unsupportedKey:
        return QStringLiteral("%1 cannot be a global shortcut on this keyboard.").arg(text);
    case GlobalHotkeys::Failure::unavailable:
        return QStringLiteral("The desktop does not take global shortcuts from Tavrik.");
    }
    return QString();
}

} // namespace

GlobalShortcuts::GlobalShortcuts(GlobalHotkeys& hotkeys, const AppSettings& settings)
    : m_hotkeys(hotkeys)
    , m_settings(settings)
{
}

GlobalShortcuts::~GlobalShortcuts()
{
    for (const auto& [name, combination] : m_installed)
        m_hotkeys.remove(int(name));
}

bool GlobalShortcuts::observes(AppSettings::Key key) const
{
    return std::ranges::find(AppSettings::kShortcutNames, key) != AppSettings::kShortcutNames.end();
}

void GlobalShortcuts::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_handlers.empty()) {
        emit applied();
        return;
    }
    std::vector<AppSettings::Key> changed;
    for (const AppSettings::Key name : AppSettings::kShortcutNames) {
        if (settings.shortcut(name) != m_installed.at(name) || m_problems.contains(name))
            changed.push_back(name);
    }
    // All let go first, so two names can trade their combinations.
    for (const AppSettings::Key name : changed)
        m_hotkeys.remove(int(name));
    for (const AppSettings::Key name : changed)
        install(name, settings.shortcut(name));
    emit applied();
}

void GlobalShortcuts::registerGlobalShortcuts(Handlers handlers)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_handlers = {{AppSettings::Key::search, std::move(handlers.search)},
                  {AppSettings::Key::rewind, std::move(handlers.rewind)},
                  {AppSettings::Key::remember, std::move(handlers.remember)},
                  {AppSettings::Key::recordScreen, std::move(handlers.recordScreen)}};
    for (const AppSettings::Key name : AppSettings::kShortcutNames)
        install(name, m_settings.shortcut(name));
    qCInfo(lcHotkey, "Global shortcuts installed");
}

std::optional<QString> GlobalShortcuts::problem(AppSettings::Key name) const
{
    const auto it = m_problems.find(name);
    return it == m_problems.end() ? std::nullopt : std::optional(it->second);
}

std::optional<GlobalHotkeys::Failure> GlobalShortcuts::failure(AppSettings::Key name) const
{
    const auto it = m_failures.find(name);
    return it == m_failures.end() ? std::nullopt : std::optional(it->second);
}

std::optional<GlobalHotkeys::Failure> GlobalShortcuts::tryCombination(AppSettings::Key name, const KeyCombination& combination)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_handlers.empty())
        return std::nullopt;
    m_hotkeys.remove(int(name));
    if (const std::optional<GlobalHotkeys::Failure> failure = m_hotkeys.add(int(name), combination, m_handlers.at(name))) {
        install(name, m_installed[name]);
        return failure;
    }
    m_installed[name] = combination;
    m_problems.erase(name);
    m_failures.erase(name);
    return std::nullopt;
}

void GlobalShortcuts::install(AppSettings::Key name, const std::optional<KeyCombination>& combination)
{
    m_installed[name] = combination;
    m_problems.erase(name);
    m_failures.erase(name);
    if (!combination) {
        m_hotkeys.remove(int(name));
        return;
    }
    if (const std::optional<GlobalHotkeys::Failure> failure = m_hotkeys.add(int(name), *combination, m_handlers.at(name))) {
        const QString text = problemText(*failure, *combination);
        qCWarning(lcHotkey, "The shortcut %s is not registered: %s", qPrintable(AppSettings::keyName(name)), qPrintable(text));
        m_problems[name] = text;
        m_failures[name] = *failure;
    }
}

} // namespace tavrik
