#pragma once

#include "platform/files/FileManager.h"

#include <QDBusConnection>

#include <chrono>

namespace tavrik {

// The freedesktop file manager interface (org.freedesktop.FileManager1 on the
// session bus), which Nautilus, Dolphin, Nemo, Thunar and Caja all serve.
// Without one the file's folder is opened with xdg-open instead, so the user
// still lands next to the file. xdg-open's own answer counts: on most
// desktops it hands the folder over and exits (non-zero when nothing took
// it); without a desktop it runs the file manager itself, so one still
// running after `handOverWait` has the folder open. Blocks: not on the main
// thread.
class FileManagerDBus final : public FileManager {
public:
    static constexpr QLatin1StringView kService{"org.freedesktop.FileManager1"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/FileManager1"};
    static constexpr QLatin1StringView kInterface{"org.freedesktop.FileManager1"};

    static constexpr std::chrono::milliseconds kHandOverWait{3000};

    explicit FileManagerDBus(QDBusConnection bus = QDBusConnection::sessionBus(), bool openFolderFallback = true,
                             std::chrono::milliseconds handOverWait = kHandOverWait);

    bool reveal(const QString& path) override;

private:
    QDBusConnection m_bus;
    bool m_openFolderFallback;
    std::chrono::milliseconds m_handOverWait;
};

} // namespace tavrik
