#include "app/RewindServices.h"

#include "app/SearchServices.h"
#include "app/WindowManager.h"
#include "common/Calendar.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "ui/rewind/TimelineViewModel.h"
#include "ui/search/PreviewImages.h"

#include <QQuickWindow>

namespace tavrik {

RewindServices::RewindServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_windows(parts.windows)
    , m_windowsAlive(&parts.windows)
{
    const SearchViewModel::Services& base = parts.search.baseServices();
    TimelineViewModel::Services services;
    services.database = parts.database;
    services.reader = parts.search.frameReaderSource();
    services.clock = parts.environment.clock;
    services.calendar = &Calendar::current;
    services.segmentCipher = parts.segmentCipher;
    services.search = base;
    services.ask = base.ask;
    services.learnsAboutUser = base.learnsAboutUser;
    services.clipboard = base.clipboard;
    services.urls = base.urls;
    services.apps = base.apps;
    services.retention = parts.retention;
    if (parts.environment.audioPlayback) {
        m_audio = std::make_shared<SealedMeetingAudioPlayer>(parts.environment.audioPlayback, *parts.environment.clock);
        services.audio = m_audio;
    }
    m_model = std::make_unique<TimelineViewModel>(std::move(services));

    // Until the home window has its sections, Rewind is its only content,
    // shown only when Rewind is asked for.
    m_windows.setRootView(WindowManager::Kind::home,
                          {QStringLiteral("Tavrik.Rewind"), QStringLiteral("RewindView"),
                           [self = QPointer<RewindServices>(this), readers = parts.search.frameReaderSource()] {
                               if (!self)
                                   return QVariantMap();
                               // The app icons and pictures the views show.
                               PreviewImages::install(self->m_windows.engine(), readers);
                               return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(self->m_model.get())}};
                           },
                           [&windows = m_windows] { return windows.homeSection() == QLatin1String(WindowManager::kRewindSection); }});
    connect(&m_windows, &WindowManager::opened, this, [this](WindowManager::Kind kind) {
        if (kind != WindowManager::Kind::home || m_windows.homeSection() != QLatin1String(WindowManager::kRewindSection))
            return;
        QQuickWindow* window = m_windows.window(WindowManager::Kind::home);
        if (window && window != m_watched) {
            m_watched = window;
            // Leaving Rewind stops playback and forgets a pending jump.
            connect(window, &QWindow::visibleChanged, m_model.get(), [model = m_model.get()](bool visible) {
                if (!visible)
                    model->closed();
            });
        }
        m_model->load();
    });
}

RewindServices::~RewindServices()
{
    if (m_windowsAlive)
        m_windows.discard(WindowManager::Kind::home);
}

void RewindServices::setMeetingsFolder(const QString& folder)
{
    if (m_audio)
        m_audio->setMeetingsFolder(folder);
}

} // namespace tavrik
