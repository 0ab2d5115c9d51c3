#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrik {

class DesktopEntryIndex;

// The "Browser text" card: the installed Chromium-family browsers, each On
// while its accessibility reading is used and Off while its pages are read
// with OCR. The list is made again whenever it is read, from the application
// folders as they were when the page was shown, so a browser installed since
// the last showing appears on the next. Main thread.
class BrowserTextSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    // {bundleID, name, on}, sorted by name.
    Q_PROPERTY(QVariantList browsers READ browsers NOTIFY changed)
public:
    struct Browser {
        QString bundleID;
        QString name;
    };

    struct Services {
        // The application folders, read afresh for this showing.
        std::shared_ptr<const DesktopEntryIndex> desktopEntries;
        std::function<QStringList()> disabledBrowsers;
        std::function<void(bool on, const QString& bundleID)> setBrowserAccessibilityDisabled;
    };

    explicit BrowserTextSettingsModel(Services services, QObject* parent = nullptr);

    // The Chromium-family browsers the index holds, named by their entries'
    // Name (the id when it has none), in plain UTF-16 order of the names.
    static std::vector<Browser> installedBrowsers(const DesktopEntryIndex& index);

    QVariantList browsers() const;
    Q_INVOKABLE void setOn(const QString& bundleID, bool on);

public slots:
    // The stored list changed.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    Services m_services;
};

} // namespace tavrik
