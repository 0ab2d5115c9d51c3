#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

struct AppEnvironment;
class AppSettings;
class AreaSelector;
class Database;
class RecorderPanels;
class RecordingsModel;
class ScreenRecorder;
struct RecordingRecord;
class ShareService;
class StoragePaths;
class WindowManager;
class WindowPicker;

// The screen recorder as the application runs it: the one recorder over the
// desktop's recording source and sound inputs, its bar, heads-up panel and
// result window, the area selector and our window picker, and the one list
// of stored recordings that the result window, the recordings page and the
// Library card share. Main thread.
class RecorderServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        WindowManager& windows;
        ShareService* share = nullptr; // none: nothing is uploaded
        std::function<std::shared_ptr<Database>()> database; // null while storage is closed
        std::function<const std::optional<StoragePaths>&()> storagePaths;
        std::function<void()> openSharingSettings = {}; // none: the share panel names no place
    };

    explicit RecorderServices(Parts parts, QObject* parent = nullptr);
    ~RecorderServices() override;

    ScreenRecorder& recorder() const { return *m_recorder; }
    RecordingsModel& recordings() const { return *m_recordings; }
    // Made, with the application's QML engine, on first use.
    RecorderPanels& panels();

    // The record-screen command: stops what runs, else shows the bar.
    void toggle();
    // The result window for a stored recording; false while one records.
    bool open(const RecordingRecord& record);
    // At start, once storage is open: work files a crash left behind go,
    // and whole movies an earlier run left unsaved are stored.
    void sweepWork();
    // The home window's recordings page: a fresh page model each time.
    QObject* makePageModel(std::function<void()> toggleScreenRecording);

signals:
    void phaseChanged();

private:
    QString recordingsFolder() const;
    void makeViews();

    Parts m_parts;
    std::unique_ptr<RecordingsModel> m_recordings;
    std::unique_ptr<ScreenRecorder> m_recorder;
    std::unique_ptr<AreaSelector> m_areaSelector;
    std::unique_ptr<WindowPicker> m_windowPicker;
    std::unique_ptr<RecorderPanels> m_panels;
};

} // namespace tavrik
