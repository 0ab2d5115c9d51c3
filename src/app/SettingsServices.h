#pragma once

#include "app/AppSettings.h"
#include "capture/RecordingState.h"
#include "ui/settings/SettingsPages.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;

namespace tavrik {

class AgentServices;
class APIControl;
class CaptureAssembly;
class ConnectorClient;
class DigestScheduler;
class EmbeddingServices;
class GlobalShortcuts;
class MeetingServices;
class PermissionManager;
class PhoneSync;
class SettingsHost;
class ShareService;
class SettingsView;
class StorageSession;
class WindowManager;
struct AppEnvironment;

// What the settings window's cards reach of the application: the parts that
// own what they show, and the few acts of the state that span parts. The
// state owns every part and builds the settings window last, so each part
// outlives the window and the cards on it.
struct SettingsCardParts {
    AppSettings& settings;
    PermissionManager& permissions;
    WindowManager& windows;
    const AppEnvironment& environment;
    StorageSession& storage;
    CaptureAssembly& capture;
    const EmbeddingServices& embeddings;
    GlobalShortcuts& shortcuts;
    MeetingServices& meetings;
    // Does the backups' archive work.
    APIControl& localAPI;

    std::function<void(bool enabled)> setRecordingEnabled;
    std::function<void(const QStringList& folders)> setIndexedFolders;
    // Opens the search panel on `query`.
    std::function<void(const QString& query)> search;
    // Opens home's Rewind at `start`.
    std::function<void(const QDateTime& start)> openRewindAt;

    // The local API's acts as the state does them, and news of a changed
    // port or start error, told to `receiver` until it goes.
    std::function<void()> renewLocalAPIToken{};
    std::function<void()> revealLocalAPIConfig{};
    std::function<void(QObject* receiver, std::function<void()> changed)> watchLocalAPI{};
    // The digest scheduler of the open storage; nothing while there is none.
    std::function<std::shared_ptr<DigestScheduler>()> digestScheduler{};
    // The outside apps' client; none hides the connected apps' actions.
    std::shared_ptr<ConnectorClient> connectors{};
    // The agents' runner and plugin approvals; none hides the agent cards.
    AgentServices* agents = nullptr;
    // After the agents card saved or deleted an agent.
    std::function<void()> agentsChanged{};
    // The sharing service; none hides the Library card.
    ShareService* share = nullptr;
    // Phone sync's model; none hides the phone card.
    PhoneSync* phone = nullptr;
    // The recorder forgets the upload of the recording with this slug.
    std::function<void(const QString& slug)> clearRecordingShare{};
    // Why the phone's recordings are not offered from Downloads; empty when
    // they are. Unset: nothing stands in the way.
    std::function<QString()> phoneInboxProblem{};
    // The recording state every surface shows, the user's resume, and news
    // of a change told to `receiver` until it goes. Unset: the switch alone.
    std::function<RecordingState()> recordingState{};
    std::function<void()> resumeRecording{};
    std::function<void(QObject* receiver, std::function<void()> changed)> watchRecording{};
};

// A card of `module` whose view takes `model`; the page that shows it owns
// the model.
SettingsCardView modelCard(const char* module, const char* type, QObject* model);

// Each subsystem's cards, added in its own file.
void addPrivacySettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The on-off settings the privacy and meetings cards show (false and nothing
// for another key); the onboarding's meetings step shares them.
bool readSettingSwitch(const AppSettings& settings, AppSettings::Key key);
void writeSettingSwitch(AppSettings& settings, AppSettings::Key key, bool on);
void addGeneralSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
void addStorageSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The export card; the SQL console goes in the local API card.
void addConsoleSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The cards of the settings window that show what other windows own: the
// insights reports, the known voices and the screen for AI tools.
void addWindowSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The agents and plugins cards of the Automation page.
void addAgentSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The AI tools, command-line and local API cards of the Connect page.
void addConnectSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The connected apps and the notes folder.
void addConnectorSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The Library card of the Connect page: what was uploaded to the sharing service.
void addSharingSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The phone card, first on the Connect page: pairing and the paired phones.
void addPhoneSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The Memory page's cards and the Models page's search by meaning.
void addMemorySettingsCards(SettingsPages& pages, const SettingsCardParts& parts);
// The answer model and meeting transcription cards of the Models page.
void addModelSettingsCards(SettingsPages& pages, const SettingsCardParts& parts);

// The settings window as the application runs it: the one view, kept as
// long as the window, the window's root view registered with the window
// manager, and the cards of every page, each made over the application's
// parts when its page is shown. It keeps the page someone asked for until
// the window shows it. The view hears when the window comes on screen and
// leaves it. Main thread.
class SettingsServices {
public:
    explicit SettingsServices(SettingsCardParts parts);
    ~SettingsServices();

    SettingsPages& pages() { return m_pages; }
    const SettingsPages& pages() const { return m_pages; }
    SettingsView& view() const { return *m_view; }
    // Emits requestedTabChanged when the request changes.
    SettingsHost& host() const { return *m_host; }

    // The settings page a window asked for, until the settings window shows
    // it. Setting the value it holds stores it without a signal.
    std::optional<SettingsTab> requestedTab() const;
    void setRequestedTab(std::optional<SettingsTab> tab);

private:
    SettingsPages m_pages;
    WindowManager& m_windows;
    QPointer<WindowManager> m_windowsAlive;
    std::unique_ptr<SettingsHost> m_host;
    std::unique_ptr<SettingsView> m_view;
};

} // namespace tavrik
