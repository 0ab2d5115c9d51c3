#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace tavrik {

class AppSettings;
class LanguageRecognizer;
class MeetingServices;
class MeetingSideModel;
class MeetingSidePanel;
class WindowManager;
struct AppEnvironment;

// The live meeting side panel as the application shows it: the panel's
// model over the live translator, fed with the recorder's and the call
// detector's state; the floating window, made the first time the translator
// wants it shown and then only ordered in and out as the translator decides;
// and the fold, which shrinks the window to its header strip and back.
//
// Main thread. Without a GUI application no window is made.
class MeetingPanelHost final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        WindowManager& windows;
        MeetingServices& meetings;
        // "Open in Tavrik": the meetings section, on the followed meeting when there is one.
        std::function<void(std::optional<std::int64_t> meetingID)> openMeeting;
    };

    static constexpr int kFoldedHeight = 64;
    static constexpr int kLeastUnfoldedHeight = 300;

    explicit MeetingPanelHost(Parts parts, QObject* parent = nullptr);
    ~MeetingPanelHost() override;

    MeetingSideModel& model() const { return *m_model; }
    // Null until first shown.
    MeetingSidePanel* panel() const { return m_panel.get(); }

private:
    void pushSituation();
    void followTranslator();
    void fold();
    void releasePanel();

    AppEnvironment& m_environment;
    AppSettings& m_settings;
    WindowManager& m_windows;
    MeetingServices& m_meetings;
    std::function<void(std::optional<std::int64_t>)> m_openMeeting;
    std::shared_ptr<LanguageRecognizer> m_recognizer;
    std::unique_ptr<MeetingSideModel> m_model;
    // Both go before the window manager's engine, which made the view.
    std::unique_ptr<MeetingSidePanel> m_panel;
    std::unique_ptr<QQuickItem> m_view;
    bool m_engineGone = false;
};

} // namespace tavrik
