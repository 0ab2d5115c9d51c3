#pragma once

#include "app/AppEnvironment.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class SealedMeetingAudioPlayer;
class Database;
class RetentionManager;
class SearchServices;
class SegmentCipher;
class TimelineViewModel;
class WindowManager;

// Rewind as the application runs it: the one timeline model over the open
// store, its frames through the capture chain's reader, its side search and
// chat with the application's search services. The home window shows it as
// its Rewind section. Main thread.
class RewindServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        SearchServices& search;
        std::function<std::shared_ptr<Database>()> database;
        std::function<std::optional<SegmentCipher>()> segmentCipher;
        std::function<RetentionManager*()> retention;
        WindowManager& windows; // the note window opens through it
    };
    explicit RewindServices(Parts parts, QObject* parent = nullptr);
    ~RewindServices() override;

    // Sealed meeting audio is read from this folder only, once storage is open.
    void setMeetingsFolder(const QString& folder);

    TimelineViewModel& model() const { return *m_model; }

private:
    // Before the model, which holds it too.
    std::shared_ptr<SealedMeetingAudioPlayer> m_audio;
    std::unique_ptr<TimelineViewModel> m_model;
};

} // namespace tavrik
