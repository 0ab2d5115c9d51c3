#include "ui/recorder/RecordingsPageModel.h"

#include "common/MainThread.h"
#include "platform/files/FileManager.h"
#include "sharing/ShareService.h"
#include "ui/design/DesignSystem.h"
#include "ui/recorder/RecordingText.h"
#include "ui/recorder/RecordingsModel.h"

#include <QQmlEngine>

namespace tavrik {

RecordingsPageModel::RecordingsPageModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.recordings) {
        connect(m_services.recordings, &RecordingsModel::countChanged, this, &RecordingsPageModel::listChanged);
        // The open sheet follows the reloaded record (an upload, a removal).
        connect(m_services.recordings, &RecordingsModel::recordingsChanged, this, &RecordingsPageModel::sharingChanged);
    }
}

RecordingsPageModel::~RecordingsPageModel()
{
    // Later: the sheet's view may still bind to the panel while the page goes.
    if (m_panel)
        m_panel->deleteLater();
}

bool RecordingsPageModel::empty() const
{
    return !m_services.recordings || m_services.recordings->recordings().isEmpty();
}

QString RecordingsPageModel::shortcut() const
{
    return m_services.recordScreenShortcut ? m_services.recordScreenShortcut() : QString();
}

QString RecordingsPageModel::recordHelp() const
{
    const QString text = shortcut();
    return text.isEmpty() ? QStringLiteral("Not set") : text;
}

QStringList RecordingsPageModel::shortcutKeys() const
{
    const QString text = shortcut();
    if (text.isEmpty() || text == QLatin1String("Not set"))
        return {};
    // "Alt+Shift+5" as the desktop writes it, or symbols ("⌥⇧5").
    if (text.size() > 1 && text.contains(QLatin1Char('+'))) {
        QStringList keys = text.split(QLatin1Char('+'), Qt::SkipEmptyParts);
        if (text.endsWith(QLatin1String("++")))
            keys << QStringLiteral("+");
        return keys;
    }
    return ds::keyCaps(text);
}

QString RecordingsPageModel::emptyMessage() const
{
    const QString host = m_services.share ? m_services.share->siteName() : QString();
    return QStringLiteral("Record the screen, a window or an area, with your voice. Recordings stay on this computer; you choose what "
                          "goes to ")
        + yourLibraryText(host) + QStringLiteral(" and who sees it.");
}

QString RecordingsPageModel::deleteMessage() const
{
    const bool uploaded = m_confirmDelete && m_confirmDelete->slug;
    return recordingDeleteMessage(uploaded, m_services.share ? m_services.share->siteName() : QString());
}

std::optional<RecordingRecord> RecordingsPageModel::sharedRecording() const
{
    if (!m_sharing)
        return std::nullopt;
    if (m_sharing->id && m_services.recordings) {
        if (std::optional<RecordingRecord> current = m_services.recordings->recording(*m_sharing->id))
            return current;
    }
    return m_sharing;
}

QString RecordingsPageModel::sharingTitle() const
{
    const std::optional<RecordingRecord> record = sharedRecording();
    if (!record)
        return {};
    return record->title.isEmpty() ? QStringLiteral("Untitled") : record->title;
}

void RecordingsPageModel::appear()
{
    if (m_services.recordings)
        m_services.recordings->reload();
}

void RecordingsPageModel::recordScreen()
{
    if (m_services.toggleScreenRecording)
        m_services.toggleScreenRecording();
}

void RecordingsPageModel::open(qint64 id)
{
    const std::optional<RecordingRecord> record = m_services.recordings ? m_services.recordings->recording(id) : std::nullopt;
    if (record && m_services.open)
        m_services.open(*record);
}

void RecordingsPageModel::reveal(qint64 id)
{
    const std::optional<RecordingRecord> record = m_services.recordings ? m_services.recordings->recording(id) : std::nullopt;
    if (!record || !m_services.fileManager)
        return;
    const QString file = m_services.recordings->fileOf(*record);
    if (!file.isEmpty())
        m_services.fileManager->reveal(file);
}

void RecordingsPageModel::askDelete(qint64 id)
{
    m_confirmDelete = m_services.recordings ? m_services.recordings->recording(id) : std::nullopt;
    emit deleteChanged();
}

void RecordingsPageModel::confirmDelete()
{
    const std::optional<RecordingRecord> record = std::exchange(m_confirmDelete, std::nullopt);
    emit deleteChanged();
    if (record && m_services.recordings)
        m_services.recordings->remove(*record);
}

void RecordingsPageModel::cancelDelete()
{
    if (!m_confirmDelete)
        return;
    m_confirmDelete.reset();
    emit deleteChanged();
}

void RecordingsPageModel::share(qint64 id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<RecordingRecord> record = m_services.recordings ? m_services.recordings->recording(id) : std::nullopt;
    if (!record || !m_services.share)
        return;
    m_sharing = record;
    makePanel();
    emit sharingChanged();
}

void RecordingsPageModel::closeShare()
{
    if (!m_sharing)
        return;
    m_sharing.reset();
    if (m_panel) {
        // Its upload or change in flight still ends, through the callbacks.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    emit sharingChanged();
}

void RecordingsPageModel::makePanel()
{
    if (m_panel)
        m_panel->deleteLater();
    m_panel = nullptr;
    const RecordingRecord record = *m_sharing;
    const QString movie = m_services.recordings->fileOf(record);
    QPointer<RecordingsModel> recordings(m_services.recordings);
    QPointer<RecordingsPageModel> self(this);
    QPointer<ShareService> share(m_services.share);

    LibraryShareModel::Embedding embedding;
    embedding.kind = LibraryShareModel::Kind::video;
    embedding.slug = record.slug;
    embedding.upload = [share, movie, record](ShareClient::Progress progress, std::function<void(ShareResult<share::Created>)> done) {
        if (!share || movie.isEmpty()) {
            ShareResult<share::Created> failed;
            failed.failure.message = QStringLiteral("The recording is empty.");
            done(std::move(failed));
            return;
        }
        share->uploadRecording(movie, record.title, record.duration, std::move(progress), std::move(done));
    };
    // Recorded even when the sheet has closed meanwhile.
    embedding.onUploaded = [self, recordings, record](const share::Created& created) {
        if (recordings)
            recordings->markShared(record, created.slug, created.url);
        if (self && self->m_panel)
            self->m_panel->setSlug(created.slug);
    };
    embedding.onRemoved = [self, recordings, record] {
        if (recordings) {
            const std::optional<RecordingRecord> current = record.id ? recordings->recording(*record.id) : std::nullopt;
            recordings->clearShared(current.value_or(record));
        }
        if (self && self->m_panel)
            self->m_panel->setSlug(std::nullopt);
    };
    LibraryShareModel::Services services = m_services.sharePanel;
    services.service = m_services.share;
    m_panel = new LibraryShareModel(std::move(embedding), std::move(services));
    QQmlEngine::setObjectOwnership(m_panel, QQmlEngine::CppOwnership);
}

} // namespace tavrik
