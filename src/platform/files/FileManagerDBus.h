#pragma once

#include "platform/files/FileManager.h"

#include <QDBusConnection>

namespace tavrik {

// The freedesktop file manager interface (org.freedesktop.FileManager1 on the
// session bus), which Nautilus, Dolphin, Nemo, Thunar and Caja all serve.
// Without one the file's folder is opened with xdg-open instead, so the user
// still lands next to the file.
class FileManagerDBus final : public FileManager {
public:
    static constexpr QLatin1StringView kService{"org.freedesktop.FileManager1"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/FileManager1"};
    static constexpr QLatin1StringView kInterface{"org.freedesktop.FileManager1"};

    explicit FileManagerDBus(QDBusConnection bus = QDBusConnection::sessionBus(), bool openFolderFallback = true);

    bool reveal(const QString& path) override;

private:
    QDBusConnection m_bus;
    bool m_openFolderFallback;
};

} // namespace tavrik
