#pragma once

#include "app/AppEnvironment.h"
#include "capture/RecordingState.h"
#include "ui/home/CardStack.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrik {

class AppSettings;
class ChatPageModel;
class Database;
class DigestScheduler;
class LibraryModel;
class LifeModel;
class LifePageModel;
class PhoneSync;
class UpcomingMeetings;
class AgentServices;
class HomeModel;
class HomeView;
class MeetingsWindowServices;
class RewindServices;
class ScreenForAICardModel;
class SearchServices;
class SettingsPages;
class SkillsCardModel;
class TimelineViewModel;
class WindowManager;

// The Connect card's model over the settings, refreshed when they change;
// the caller owns it.
ScreenForAICardModel* makeScreenForAICardModel(AppSettings& settings);
// The home window's connections page: the settings window's Connect cards,
// made now, less the shared-links card, which belongs to the settings only.
QList<CardStack::Card> connectionCards(const SettingsPages& pages);
// The skills card over the open store, building with the chosen model and
// copying as Tavrik's own clipboard text. A new card for every showing.
SkillsCardModel* makeSkillsCardModel(const AppEnvironment& environment, std::function<std::shared_ptr<Database>()> database);

// The home window as the application runs it: the one home model, made once
// and kept for the process, asking through the application's answer engine
// and carrying out chat actions with its URL opener and clipboard; the
// window's frame state; and the pages of its sections, over the models the
// Rewind and meetings services keep. Main thread.
class HomeServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        WindowManager& windows;
        SearchServices& search;
        RewindServices& rewind;
        MeetingsWindowServices& meetings;
        std::function<std::shared_ptr<Database>()> database;
        std::function<bool()> recordingActive;
        // The connections page's cards, made anew for each showing; the
        // settings window is built after these services.
        std::function<QList<CardStack::Card>()> connectionCards;
        // The agents and plugins cards of the Agents page; none hides them.
        AgentServices* agents = nullptr;
        std::function<void()> agentsChanged;
        // The recordings page's model, made anew for each showing.
        std::function<QObject*()> recordingsPageModel;
        // What the Library and Life pages write with and lead to. The
        // scheduler is asked for on any thread.
        std::function<std::shared_ptr<DigestScheduler>()> digestScheduler;
        std::function<UpcomingMeetings*()> upcomingMeetings;
        std::function<void(std::int64_t meetingID)> openMeeting;
        PhoneSync* phoneSync = nullptr; // a commitment ticked on the phone reloads the open loops shown
        // An empty page's "Turn Recording on"; none hides it.
        std::function<void()> turnRecordingOn = {};
        // The sidebar's status and its click (AppState::changeRecording).
        std::function<RecordingState()> recordingState = {};
        std::function<void()> changeRecording = {};
    };
    explicit HomeServices(Parts parts, QObject* parent = nullptr);
    ~HomeServices() override;

    HomeModel& model() const { return *m_model; }
    HomeView& view() const { return *m_view; }
    LibraryModel& library() const { return *m_library; }
    LifeModel& life() const { return *m_life; }

    // The recording status changed (setting, permission or capture).
    void recordingDidChange();
    // An error notification was answered: the brain page on its errors.
    void showErrors();
    // Rewind in the home window at a moment.
    void showRewindAt(const QDateTime& at);

private:
    void makePageModels(Parts& parts);
    void registerPages(Parts& parts);

    WindowManager& m_windows;
    QPointer<WindowManager> m_windowsAlive;
    TimelineViewModel& m_timeline;
    std::unique_ptr<HomeModel> m_model;
    std::unique_ptr<HomeView> m_view;
    std::unique_ptr<ChatPageModel> m_chat;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<LifeModel> m_life;
    std::function<LifePageModel*()> m_makeLifePage; // the Life page's own model, new for each showing
    QPointer<LifePageModel> m_lifePage; // the newest made; JavaScript owns it
    bool m_wasHidden = false; // the window's pages stay built while it is hidden
};

} // namespace tavrik
