#pragma once

#include "ui/settings/SettingsTab.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace tavrik {

// One card of a settings page: the QML type and the values of its required
// properties. Objects among the properties that have no parent (card models
// made for this showing, marked for JavaScript ownership) belong to the page
// and go when it is left.
struct SettingsCardView {
    QString module; // "Tavrik.Settings"
    QString type; // "ClipboardCard"
    QVariantMap properties;
};

// The cards of every settings page. Subsystems add theirs once at start-up;
// the window makes a page's cards anew each time the page is shown, so no
// card keeps typed text or loaded figures past a visit. Main thread.
class SettingsPages {
public:
    using Factory = std::function<SettingsCardView()>;

    // Cards go down the page in ascending `position` (ties in the order added).
    void add(SettingsTab tab, int position, Factory factory);
    bool hasCards(SettingsTab tab) const;
    // Calls the page's factories now, in page order.
    QList<SettingsCardView> make(SettingsTab tab) const;

private:
    struct Entry {
        int position;
        Factory factory;
    };
    std::map<SettingsTab, std::vector<Entry>> m_pages;
};

} // namespace tavrik
