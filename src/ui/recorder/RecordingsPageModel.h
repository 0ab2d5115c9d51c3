#pragma once

#include "database/RecordingRecord.h"
#include "ui/sharing/LibraryShareModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class FileManager;
class RecordingsModel;
class ShareService;

// The recordings page's own state over the one RecordingsModel: the record
// button and its shortcut, the delete confirmation and the share sheet. The
// home window makes one for each showing of the page; the list itself
// outlives it. An action whose hook is unset is hidden. Main thread.
class RecordingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window for its recordings section")
    Q_PROPERTY(RecordingsModel* recordings READ recordings CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(bool canRecord READ canRecord CONSTANT)
    Q_PROPERTY(QString recordHelp READ recordHelp CONSTANT) // the shortcut, or "Not set"
    Q_PROPERTY(QStringList shortcutKeys READ shortcutKeys CONSTANT) // empty when none is set
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY deleteChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deleteChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY sharingChanged)
    Q_PROPERTY(QString sharingTitle READ sharingTitle NOTIFY sharingChanged) // "Untitled" for none
    Q_PROPERTY(LibraryShareModel* sharePanel READ sharePanel NOTIFY sharingChanged)

public:
    struct Services {
        RecordingsModel* recordings = nullptr; // required; outlives the page
        ShareService* share = nullptr; // none: no share sheet
        LibraryShareModel::Services sharePanel; // its service is `share`
        std::shared_ptr<FileManager> fileManager; // none: "Show in Folder" hidden
        std::function<void()> toggleScreenRecording; // none: no record button
        std::function<QString()> recordScreenShortcut; // as shown; "" when none
        // Shows a stored recording in the result window; false while a
        // recording counts down, runs or finishes (then nothing happens).
        std::function<bool(const RecordingRecord&)> open;
    };

    explicit RecordingsPageModel(Services services, QObject* parent = nullptr);
    ~RecordingsPageModel() override;

    RecordingsModel* recordings() const { return m_services.recordings; }
    bool empty() const;
    bool canRecord() const { return bool(m_services.toggleScreenRecording); }
    QString recordHelp() const;
    QStringList shortcutKeys() const;
    QString emptyMessage() const;
    bool canReveal() const { return m_services.fileManager != nullptr; }
    bool canShare() const { return m_services.share != nullptr; }
    bool confirmingDelete() const { return m_confirmDelete.has_value(); }
    QString deleteMessage() const;
    bool sharing() const { return m_sharing.has_value(); }
    QString sharingTitle() const;
    LibraryShareModel* sharePanel() const { return m_panel; }
    // The recording the share sheet shows: its entry in the list, else the
    // one it was opened with.
    std::optional<RecordingRecord> sharedRecording() const;

    // The page came on screen.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void recordScreen();
    Q_INVOKABLE void open(qint64 id);
    Q_INVOKABLE void reveal(qint64 id);
    Q_INVOKABLE void askDelete(qint64 id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void share(qint64 id);
    Q_INVOKABLE void closeShare();

signals:
    void listChanged();
    void deleteChanged();
    void sharingChanged();

private:
    QString shortcut() const;
    void makePanel();

    Services m_services;
    std::optional<RecordingRecord> m_confirmDelete;
    std::optional<RecordingRecord> m_sharing;
    QPointer<LibraryShareModel> m_panel;
};

} // namespace tavrik
