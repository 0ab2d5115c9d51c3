#pragma once

#include "app/AppPart.h"
#include "platform/desktop/GlobalHotkeys.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace tavrik {

// The four named system-wide shortcuts (search, rewind, remember, record
// screen). Once the handlers are known, each name's combination from the
// settings is registered with the platform's global hotkeys; a combination the
// user records or removes later is registered again, and one that failed is
// tried again whenever the settings are applied. A combination that cannot be
// registered (another application holds it) is left out and logged, and its
// sentence kept for the views that show the combination.
//
// Registrations end with this object. Main thread only; the handlers are
// called on it, after the key's release.
class GlobalShortcuts final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> search;
        std::function<void()> rewind;
        std::function<void()> remember;
        std::function<void()> recordScreen;
    };

    GlobalShortcuts(GlobalHotkeys& hotkeys, const AppSettings& settings);
    ~GlobalShortcuts() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // Once, at start-up.
    void registerGlobalShortcuts(Handlers handlers);

    // Why the name's combination does not work; nothing when it does or when
    // the name has none.
    std::optional<QString> problem(AppSettings::Key name) const;
    // The same, as the platform's reason.
    std::optional<GlobalHotkeys::Failure> failure(AppSettings::Key name) const;

    // For a recorder that stores a combination only once it works: registers
    // `combination` for `name` in place of what it holds; on failure the name
    // gets its own back and the reason is returned. Before the handlers are
    // known there is nothing to try.
    std::optional<GlobalHotkeys::Failure> tryCombination(AppSettings::Key name, const KeyCombination& combination);

signals:
    // After each application of the settings: the registrations (and their
    // problems) may have changed.
    void applied();

private:
    void install(AppSettings::Key name, const std::optional<KeyCombination>& combination);

    GlobalHotkeys& m_hotkeys;
    const AppSettings& m_settings;
    std::map<AppSettings::Key, std::function<void()>> m_handlers;
    // What each name was last registered with, whether that worked or not.
    std::map<AppSettings::Key, std::optional<KeyCombination>> m_installed;
    std::map<AppSettings::Key, QString> m_problems;
    std::map<AppSettings::Key, GlobalHotkeys::Failure> m_failures;
};

} // namespace tavrik
