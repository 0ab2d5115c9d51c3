#pragma once

#include "app/AppEnvironment.h"
#include "ui/search/SearchViewModel.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

namespace tavrik {

class AppSettings;
class Database;
class EmbeddingServices;
class FrameReader;
class LanguageRecognizer;
class SearchViewModel;
class WindowManager;

// The search panel as the application runs it: the one search view model
// over the open database, the asking engine with the chosen model, search by
// meaning when it is on, the desktop's ways of opening, revealing, launching
// and copying, and the panel's window with its keys and picture providers.
// Main thread.
class SearchServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        WindowManager& windows;
        EmbeddingServices& embeddings;
        std::function<std::shared_ptr<Database>()> database;
        // Delivers to a connected outside app; blocks on the network.
        std::function<QString(ConnectorKind, const QString& title, const QString& text)> send;
    };
    explicit SearchServices(Parts parts, QObject* parent = nullptr);
    ~SearchServices() override;

    SearchViewModel& model() const { return *m_model; }
    // What any search of the application uses (store, clock, asking, search
    // by meaning, the desktop's opener, clipboard, file manager and
    // launcher), without the panel's own window actions.
    const SearchViewModel::Services& baseServices() const { return m_base; }
    // The frame reader of the open store, for any thread.
    std::function<std::shared_ptr<FrameReader>()> frameReaderSource() const;
    // The frame pictures of the preview come from this reader (null while
    // storage is closed); the picture loaders read it on their threads.
    void setFrameReader(std::shared_ptr<FrameReader> reader);
    // Shows a meeting in the meetings window; without one, the window opens.
    void setMeetingOpener(std::function<void(std::int64_t meetingID)> open) { m_openMeeting = std::move(open); }
    // Shows a hit in Rewind at its moment (set once Rewind exists).
    void setRewindOpener(std::function<void(const SearchHit& hit)> open) { m_openRewind = std::move(open); }
    // Opens the settings window at its models page (set once it exists).
    void setModelSettingsOpener(std::function<void()> open) { m_openModelSettings = std::move(open); }

private:
    struct Readers {
        std::mutex mutex;
        std::shared_ptr<FrameReader> reader;
    };

    WindowManager& m_windows;
    QPointer<WindowManager> m_windowsAlive;
    std::shared_ptr<LanguageRecognizer> m_recognizer;
    std::shared_ptr<Readers> m_readers = std::make_shared<Readers>();
    SearchViewModel::Services m_base;
    std::function<void(std::int64_t)> m_openMeeting;
    std::function<void(const SearchHit&)> m_openRewind;
    std::function<void()> m_openModelSettings;
    std::unique_ptr<SearchViewModel> m_model;
    TimerHandle m_pasteTimer;
};

} // namespace tavrik
