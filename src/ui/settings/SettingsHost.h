#pragma once

#include "ui/settings/SettingsTab.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tavrik {

// What the settings window needs of the application around it: the page
// another window asked for, the permission poll that runs while the window
// is on screen, the home window and the version line. Cards reach their own
// services; this is only the window's. Main thread.
class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The page someone asked the window to show, until it is taken.
    virtual std::optional<SettingsTab> requestedTab() const = 0;
    virtual void clearRequestedTab() = 0;
    virtual void startPermissionPolling() = 0;
    virtual void stopPermissionPolling() = 0;
    // Opens the home window on the section it had.
    virtual void openHome() = 0;
    virtual QString appVersion() const = 0;

signals:
    void requestedTabChanged();
};

} // namespace tavrik
