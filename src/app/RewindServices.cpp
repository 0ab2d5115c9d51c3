#include "app/RewindServices.h"

#include "app/CustomToolsWiring.h"
#include "app/NoteServices.h"
#include "app/SearchServices.h"
#include "app/WindowManager.h"
#include "common/Calendar.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "skills/SkillBuilder.h"
#include "skills/SkillsChanged.h"
#include "ui/rewind/TimelineViewModel.h"

#include <QPointer>

namespace tavrik {

RewindServices::RewindServices(Parts parts, QObject* parent)
    : QObject(parent)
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
    services.openNote =
        [windows = QPointer<WindowManager>(&parts.windows)](std::int64_t captureID, const QString& appName, const QString& headline,
                                                            bool isNew, std::function<void(std::int64_t, std::optional<QString>)> saved) {
            if (windows)
                NoteServices::show(*windows, captureID, appName, headline, isNew, std::move(saved));
        };
    // "Turn into a skill": built and saved off the main thread; lists of
    // skills hear of it once it is stored.
    services.buildSkill = [builder = skillBuilderServices(parts.environment)](Database& database, const QDateTime& start,
                                                                              const QDateTime& end) -> std::optional<QString> {
        std::optional<SkillRecord> skill = SkillBuilder::build(database, start, end, builder);
        if (!skill)
            return std::nullopt;
        try {
            database.skills().saveSkill(*skill);
        } catch (const std::exception& e) {
            qCWarning(lcApp, "The skill could not be stored: %s", e.what());
            return std::nullopt;
        }
        SkillsChanged::post();
        return skill->name;
    };
    if (parts.environment.audioPlayback) {
        m_audio = std::make_shared<SealedMeetingAudioPlayer>(parts.environment.audioPlayback, *parts.environment.clock);
        services.audio = m_audio;
    }
    m_model = std::make_unique<TimelineViewModel>(std::move(services));
}

RewindServices::~RewindServices() = default;

void RewindServices::setMeetingsFolder(const QString& folder)
{
    if (m_audio)
        m_audio->setMeetingsFolder(folder);
}

} // namespace tavrik
