#pragma once

#include "capture/RecordingState.h"
#include "common/Clock.h"
#include "ui/home/HomeModel.h"
#include "ui/home/HomeSection.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The state behind the home window's frame: the sidebar's rows and figures,
// the recording status button, the pages each section shows, and what
// happens when the section changes or the window comes on screen. The window
// manager makes one over the one HomeModel; the QML HomeView draws it.
//
// A section's page is registered by whoever owns its model (setPage) and is
// built anew each time the section is shown, so a page's own view state does
// not survive a switch while the models do. A section without a page shows an
// empty state instead.
//
// While the window is visible, today's recorded time is updated once a
// minute on the injected clock; a hidden window does no periodic work.
// Main thread only.
class HomeView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeViewState)
    QML_UNCREATABLE("Made by the window manager")
    Q_PROPERTY(tavrik::HomeModel* model READ model CONSTANT)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)
    Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY recentRowsChanged)
    Q_PROPERTY(QVariant agentCount READ agentCount NOTIFY agentCountChanged)
    Q_PROPERTY(bool recordingActive READ recordingActive NOTIFY recordingActiveChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString statusTooltip READ statusTooltip NOTIFY recordingActiveChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY searchLabelChanged)
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings NOTIFY hooksChanged)
    // Quit, where the desktop has no tray to hold it.
    Q_PROPERTY(bool canQuit READ canQuit NOTIFY hooksChanged)
    Q_PROPERTY(bool hasHelp READ hasHelp CONSTANT)
    Q_PROPERTY(bool immersive READ immersive NOTIFY immersiveChanged)
    // Rewind in full screen hides the sidebar.
    Q_PROPERTY(bool sidebarShown READ sidebarShown NOTIFY sidebarShownChanged)

public:
    static constexpr int kRecentRows = 5;
    static constexpr std::chrono::seconds kCapturedTodayInterval{60};

    // A section's page: a QML type and the properties it is made with, asked
    // for each time the page is built. An object made for that one page is
    // marked with JavaScript ownership and no parent; the page then owns it.
    struct Page {
        QString module; // "Tavrik.Home"
        QString type; // "ChatPage"
        std::function<QVariantMap()> properties;
    };

    struct Hooks {
        std::function<RecordingState()> recordingState;
        // The status button's click: resumes the user's pause, asks for the
        // screen where it cannot be read, else flips the recording switch.
        std::function<void()> changeRecording;
        std::function<QString()> searchShortcut; // the shortcut as shown, empty when none
        std::function<void()> openSearch;
        std::function<void()> openSettings; // none when there is never a settings window
        // Asked each time the window comes on screen: the settings window may
        // be registered after the home window's services. Open when empty.
        std::function<bool()> settingsAvailable;
        QUrl help; // https only; none hides the button
        // Called with the old and the new section, after the model changed.
        std::function<void(HomeSection from, HomeSection to)> sectionChanged;
        // Called each time the window comes on screen, after the refresh.
        std::function<void(HomeSection current)> appeared;
        std::function<bool()> immersive; // Rewind in full screen
        std::function<void()> quit; // none hides Quit
        // Asked each time the window comes on screen (a panel with a tray
        // may start later); while it answers true Quit stays in the tray.
        std::function<bool()> trayAvailable;
    };

    HomeView(HomeModel& model, Clock& clock, QObject* parent = nullptr);
    ~HomeView() override;

    HomeModel* model() const { return m_model; }
    void setHooks(Hooks hooks);
    void setPage(HomeSection section, Page page);

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The sidebar's groups: {caption, sections: [{section, title, symbol,
    // showsAgentCount}]}.
    QVariantList groups() const;
    // The first five recent questions: {question, age}.
    QVariantList recentRows() const;
    // The number of agents, or undefined when there are none.
    QVariant agentCount() const;

    // Capture runs now: the dot, else the ring.
    bool recordingActive() const;
    QString statusText() const;
    QString statusTooltip() const;
    QString searchLabel() const { return m_searchLabel; }
    bool canOpenSettings() const { return m_hooks.openSettings && (!m_hooks.settingsAvailable || m_hooks.settingsAvailable()); }
    bool canQuit() const { return m_hooks.quit && !(m_hooks.trayAvailable && m_hooks.trayAvailable()); }
    bool hasHelp() const { return m_hooks.help.isValid() && m_hooks.help.scheme() == QLatin1String("https"); }
    bool immersive() const { return m_immersive; }
    bool sidebarShown() const { return !(m_immersive && m_model && m_model->section() == HomeSection::rewind); }

    // A sidebar row was clicked: chat again starts a new chat; another
    // section is shown; the shown one again does nothing.
    Q_INVOKABLE void select(const QString& section);
    Q_INVOKABLE void reopenRecent(int index);
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void quit();

    // Builds the section's page inside `container`, or returns null when the
    // section has none.
    Q_INVOKABLE QQuickItem* createPage(const QString& section, QQuickItem* container);
    Q_INVOKABLE QString sectionTitle(const QString& section) const;
    Q_INVOKABLE QString sectionSymbol(const QString& section) const;

    // Pushed by the owner when an input of the status or the search label changed.
    void recordingDidChange();
    void searchShortcutDidChange();
    void immersiveDidChange();
    // The window came on screen: refresh and load the section's model.
    void appeared();

signals:
    void visibleChanged();
    void recentRowsChanged();
    void agentCountChanged();
    void recordingActiveChanged();
    void statusTextChanged();
    void searchLabelChanged();
    void hooksChanged();
    void immersiveChanged();
    void sidebarShownChanged();

private:
    void sectionDidChange();
    QString currentSearchLabel() const;
    void restartCapturedTodayLoop();

    QPointer<HomeModel> m_model;
    Clock& m_clock;
    Hooks m_hooks;
    QHash<HomeSection, Page> m_pages;
    HomeSection m_section;
    bool m_visible = false;
    RecordingState m_recording;
    bool m_immersive = false;
    QString m_searchLabel;
    TimerHandle m_capturedTodayLoop;
};

} // namespace tavrik
