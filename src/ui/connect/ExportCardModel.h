#pragma once

#include "common/Clock.h"
#include "storage/Exporter.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The "Export my data" card: the user picks a folder, the exporter writes a
// plain copy of the memory into a new folder inside it off the main thread,
// and the card shows what was written or why it failed. A failure leaves an
// earlier result shown beside its notice. Exports cannot be cancelled; the
// disabled button keeps one card to one export. Main thread.
class ExportCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(QString revealFailure READ revealFailure NOTIFY changed)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
public:
    static inline const QString kPanelMessage = QStringLiteral("Choose a folder for the export.");
    static inline const QString kNoFileManager = QStringLiteral("No file manager opened the folder.");

    struct Services {
        // The open store; null while none is open.
        std::function<std::shared_ptr<Database>()> database;
        // The folder panel: the chosen folder, nothing when cancelled. The
        // system's when empty.
        std::function<std::optional<QString>()> chooseFolder;
        // Shows the export folder selected in the file manager; false when
        // none could be asked or opened it. May block: runs on `background`.
        std::function<bool(const QString& path)> reveal;
        // Puts the folder's path on the clipboard; none hides "Copy path".
        std::function<void(const QString& text)> copyText;
        // Tests run the work inline; the shared pool when empty.
        std::function<void(std::function<void()>)> background;
        Clock* clock = &Clock::system();
    };

    explicit ExportCardModel(Services services, QObject* parent = nullptr);

    bool exporting() const { return m_exporting; }
    QString buttonText() const;
    bool hasResult() const { return m_lastResult.has_value(); }
    const std::optional<Exporter::Result>& lastResult() const { return m_lastResult; }
    // "12 memories, 2 meetings → tavrik-export-…"
    QString summary() const;
    QString error() const { return m_error; }
    bool canReveal() const { return bool(m_services.reveal); }
    // Why the last "Show in the file manager" showed nothing; empty once it did.
    QString revealFailure() const { return m_revealFailure; }
    QString folderPath() const { return m_lastResult ? m_lastResult->folder : QString(); }
    bool canCopy() const { return bool(m_services.copyText); }

    Q_INVOKABLE void chooseFolderAndExport();
    Q_INVOKABLE void showInFileManager();
    Q_INVOKABLE void copyFolderPath();

    static std::optional<QString> askFolder();

signals:
    void changed();

private:
    Services m_services;
    bool m_exporting = false;
    std::optional<Exporter::Result> m_lastResult;
    QString m_error;
    QString m_revealFailure;
};

} // namespace tavrik
