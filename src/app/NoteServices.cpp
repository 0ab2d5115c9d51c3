#include "app/NoteServices.h"

#include "app/WindowManager.h"
#include "common/MainThread.h"

namespace tavrik {

NoteServices::NoteServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_windows(parts.windows)
    , m_windowsAlive(&parts.windows)
{
    NoteViewModel::Services services;
    services.database = std::move(parts.database);
    services.close = [windows = QPointer<WindowManager>(&parts.windows)] {
        if (windows)
            windows->close(WindowManager::Kind::note);
    };
    m_model = std::make_unique<NoteViewModel>(std::move(services));
    m_windows.setNoteModel(m_model.get());
    m_windows.setRootView(WindowManager::Kind::note,
                          {QStringLiteral("Tavrik.Note"), QStringLiteral("NoteView"), [self = QPointer<NoteServices>(this)] {
                               if (!self)
                                   return QVariantMap();
                               return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(self->m_model.get())}};
                           }});
}

NoteServices::~NoteServices()
{
    // The window's view reads the model; it goes first.
    if (m_windowsAlive) {
        m_windows.discard(WindowManager::Kind::note);
        m_windows.setNoteModel(nullptr);
    }
}

void NoteServices::show(WindowManager& windows, std::int64_t captureID, const QString& appName, const QString& headline, bool isNew,
                        NoteViewModel::SavedFunction saved)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    NoteViewModel* model = windows.noteModel();
    if (!model)
        return;
    model->open(captureID, appName, headline, isNew);
    model->setOnSaved(std::move(saved));
    windows.open(WindowManager::Kind::note);
}

std::optional<std::uint64_t> NoteServices::showPending(WindowManager& windows, const QString& appName, const QString& headline)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    NoteViewModel* model = windows.noteModel();
    if (!model)
        return std::nullopt;
    const std::uint64_t opening = model->openPending(appName, headline);
    model->setOnSaved({});
    windows.open(WindowManager::Kind::note);
    return opening;
}

} // namespace tavrik
