#pragma once

#include "ui/note/NoteViewModel.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class WindowManager;

// The note window as the application runs it: the one note model over the
// open store, kept for the process and lent to the window manager, and the
// window's view. Remember-now, the search panel and Rewind open it through
// `show`. Main thread.
class NoteServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WindowManager& windows;
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
    };
    explicit NoteServices(Parts parts, QObject* parent = nullptr);
    ~NoteServices() override;

    NoteViewModel& model() const { return *m_model; }

    // Every opener's order: point the model at the moment, say who hears of
    // the save (nobody when empty), then show the window. Nothing while the
    // window manager has no note model.
    static void show(WindowManager& windows, std::int64_t captureID, const QString& appName, const QString& headline, bool isNew,
                     NoteViewModel::SavedFunction saved);
    // The same for a moment still being stored (remember-now, once its
    // picture is taken); the opening for the model's attach() and drop().
    static std::optional<std::uint64_t> showPending(WindowManager& windows, const QString& appName, const QString& headline);

private:
    WindowManager& m_windows;
    QPointer<WindowManager> m_windowsAlive;
    std::unique_ptr<NoteViewModel> m_model;
};

} // namespace tavrik
