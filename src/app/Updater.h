#pragma once

#include <QString>

namespace tavrik {

// Software updates. On Linux the package manager (or the clone the program
// was built from) owns updates, so the built-in updater is switched off: it
// keeps the controls the settings show, checks no feed and installs nothing.
class Updater {
public:
    static Updater& shared();

    // Always false in this build: updates come from the package manager.
    bool isAvailable() const { return false; }
    void start();
    // The settings' check-for-updates button; says where updates come from.
    QString checkForUpdates();
    bool automaticallyChecksForUpdates() const { return false; }
    void setAutomaticallyChecksForUpdates(bool) {}

private:
    Updater() = default;
    bool m_started = false;
};

} // namespace tavrik
