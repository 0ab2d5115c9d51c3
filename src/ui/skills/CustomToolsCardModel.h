#pragma once

#include "skills/CustomTools.h"
#include "ui/skills/CustomToolEditorModel.h"
#include "ui/skills/CustomToolListModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Clock;
class Database;

// The custom tools card: the stored tools (`tools`), the editor sheet
// (`editor`), the try panel of one tool, and the templates.
//
// Storage comes through `Services::database`, which gives nothing while the
// store is not open; then the list keeps what it shows, the editor still
// opens, and saving, deleting, templates, runs and reloads do nothing.
// Saving and deleting write synchronously (one short write each) and reload;
// the list is read off the main thread and a try runs off it too, their
// results coming back through runOnMain. Overlapping reloads each assign
// their own result. A try answer is shown only if the panel it was asked
// from is still the open one; `running` clears when any run ends.
// Main thread only.
class CustomToolsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that shows the card")
    Q_PROPERTY(CustomToolListModel* tools READ tools CONSTANT)
    Q_PROPERTY(CustomToolEditorModel* editor READ editor CONSTANT)
    Q_PROPERTY(QStringList templates READ templates CONSTANT)
    Q_PROPERTY(QString tryInput READ tryInput WRITE setTryInput NOTIFY tryChanged)
    Q_PROPERTY(QString tryOutput READ tryOutput NOTIFY tryChanged)
    Q_PROPERTY(bool hasOutput READ hasOutput NOTIFY tryChanged)
    Q_PROPERTY(bool running READ running NOTIFY tryChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY tryChanged)
    Q_PROPERTY(QString runTitle READ runTitle NOTIFY tryChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString reconnectNote READ reconnectNote CONSTANT)

public:
    struct Services {
        std::function<std::shared_ptr<Database>()> database;
        // What a run needs of the model; asked on the main thread per run.
        std::function<customtools::RunServices()> runServices;
        Clock* clock = nullptr; // the system clock when null
        // Runs background work; tests pass one that holds or runs it inline.
        std::function<void(std::function<void()>)> runner;
    };

    static inline const QString kTitle = QStringLiteral("Custom tools");
    static inline const QString kNote = QStringLiteral(
        "Your own tools, no code: a name, a description the AI sees, and a prompt Tavrik runs over your memories. Each one shows up "
        "in Claude Code and Codex as a tool (custom_\u2026) and works over the local API.");
    static inline const QString kReconnectNote = QStringLiteral("AI tools see changes after they reconnect (restart Claude Code / Codex).");

    explicit CustomToolsCardModel(Services services, QObject* parent = nullptr);

    CustomToolListModel* tools() { return &m_tools; }
    CustomToolEditorModel* editor() { return &m_editor; }
    static QStringList templates();
    QString title() const { return kTitle; }
    QString note() const { return kNote; }
    QString reconnectNote() const { return kReconnectNote; }

    QString tryInput() const { return m_tryInput; }
    void setTryInput(const QString& input);
    QString tryOutput() const { return m_tryOutput.value_or(QString()); }
    bool hasOutput() const { return m_tryOutput.has_value(); }
    bool running() const { return m_running; }
    bool canRun() const { return !m_running && !m_tryInput.isEmpty(); }
    QString runTitle() const { return m_running ? QStringLiteral("Running\u2026") : QStringLiteral("Run"); }
    std::optional<std::int64_t> tryingId() const { return m_trying ? m_trying->id : std::nullopt; }

    // The view calls it whenever the card is shown.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void newTool();
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void remove(int row);
    // Stores the template of that index at once as a new tool.
    Q_INVOKABLE void addTemplate(int index);
    Q_INVOKABLE void tryTool(int row);
    // Runs the open panel's tool on the input as typed; no look at
    // `running`, so Return during a run starts another.
    Q_INVOKABLE void runTry();
    Q_INVOKABLE void closeTry();

    // Stores a record (a new one gets createdAt now), then reloads.
    void save(CustomToolRecord tool);

signals:
    void tryChanged();

private:
    std::shared_ptr<Database> database() const;
    void editorDone(std::optional<CustomToolRecord> tool);

    Services m_services;
    CustomToolListModel m_tools;
    CustomToolEditorModel m_editor;
    std::optional<CustomToolRecord> m_trying;
    QString m_tryInput;
    std::optional<QString> m_tryOutput;
    bool m_running = false;
    // Counts openings and closings of the try panel, so an answer can tell
    // whether the panel it was asked from is still open.
    std::uint64_t m_tryPanel = 0;
};

} // namespace tavrik
