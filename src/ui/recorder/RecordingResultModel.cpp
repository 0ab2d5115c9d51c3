#include "ui/recorder/RecordingResultModel.h"

#include <QPointer>

#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/RecordingStore.h"
#include "platform/audio/OwnPlayback.h"
#include "platform/files/FileManager.h"
#include "sharing/ShareService.h"
#include "ui/recorder/RecordingText.h"
#include "ui/recorder/RecordingsModel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace tavrik {

namespace {

constexpr qint64 kCopyChunk = 1 << 20; // bytes

// Both paths name one file: the same path, a link to it, or a hard link.
bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error);
    return !error && same;
}

} // namespace

RecordingSaveDialog recordingSaveDialog()
{
    return [](const QString& proposedName) -> std::optional<QString> {
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("MPEG-4 movie (*.mp4)"));
        dialog.setDefaultSuffix(QStringLiteral("mp4"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(proposedName);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

RecordingResultModel::RecordingResultModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.soundOutput) {
        m_soundAvailable = false; // until the server answers
        m_services.soundOutput([self = QPointer<RecordingResultModel>(this)](bool available) {
            if (!self || self->m_soundAvailable == available)
                return;
            self->m_soundAvailable = available;
            emit self->soundAvailableChanged();
        });
    }
    if (m_services.recorder) {
        connect(m_services.recorder, &ScreenRecorder::phaseChanged, this, &RecordingResultModel::follow);
        follow();
    }
}

RecordingResultModel::~RecordingResultModel()
{
    setPlaying(false);
    // Later, not with this model: the view may still bind to the panel while
    // the window's engine takes its objects down.
    if (m_panel)
        m_panel->deleteLater();
}

void RecordingResultModel::follow()
{
    ScreenRecorder* recorder = m_services.recorder;
    show(recorder->phase(), recorder->record(), recorder->failure());
}

void RecordingResultModel::show(ScreenRecorder::Phase phase, const std::optional<RecordingRecord>& record, const QString& failure)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (phase == ScreenRecorder::Phase::done && record) {
        const bool another = m_state != State::Done || !m_record || !m_record->id || m_record->id != record->id;
        m_state = State::Done;
        m_failure.clear();
        m_record = record;
        if (another) {
            // Another recording: its own title, panel and notice, never the last one's.
            m_problem.clear();
            m_confirmDelete = false;
            makePanel();
            emit shownChanged();
            emit problemChanged();
            emit confirmDeleteChanged();
            // Filling the field counts as a change: a title with blanks at
            // either end is stored trimmed.
            setTitle(record->title);
            return;
        }
    } else if (phase == ScreenRecorder::Phase::failed) {
        m_state = State::Failed;
        m_failure = failure;
    } else {
        m_state = State::Busy;
    }
    emit shownChanged();
}

QString RecordingResultModel::file() const
{
    return m_record && m_services.recordings ? m_services.recordings->fileOf(*m_record) : QString();
}

QUrl RecordingResultModel::source() const
{
    const QString path = m_state == State::Done ? file() : QString();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void RecordingResultModel::setTitle(const QString& title)
{
    if (title == m_title && m_state == State::Done)
        return;
    m_title = title;
    emit titleChanged();
    saveTitle();
}

void RecordingResultModel::saveTitle()
{
    if (m_state != State::Done || !m_record || !m_record->id)
        return;
    const QString trimmed = trimmedWhiteSpace(m_title).toString();
    if (Database* database = m_services.database ? m_services.database() : nullptr) {
        try {
            database->recordings().updateRecording(*m_record->id, trimmed, std::nullopt);
        } catch (const std::exception&) {
            qCWarning(lcApp, "A recording's title could not be saved");
        }
    }
    if (m_services.recordings)
        m_services.recordings->reload();
}

void RecordingResultModel::submitTitle()
{
    saveTitle();
    if (m_state != State::Done || !m_record || !m_record->slug || !m_services.share)
        return;
    // The title as typed; a failed rename changes nothing here.
    m_services.share->rename(*m_record->slug, m_title, [](ShareResult<ShareDone>) {});
}

QString RecordingResultModel::infoText() const
{
    if (!m_record)
        return {};
    return recordingDurationText(m_record->duration) + QStringLiteral(" \u00B7 ") + fileSizeText(file());
}

void RecordingResultModel::setProblem(const QString& problem)
{
    m_problem = problem;
    emit problemChanged();
}

void RecordingResultModel::saveCopy()
{
    if (m_state != State::Done || !m_services.askSavePath)
        return;
    const std::optional<QString> target = m_services.askSavePath(recordingCopyName(m_title));
    if (!target || target->isEmpty())
        return;
    saveCopyTo(*target);
}

bool RecordingResultModel::saveCopyTo(const QString& target)
{
    const QString source = file();
    if (m_state != State::Done || source.isEmpty())
        return false;
    // Replacing the recording with a copy of itself would truncate it first.
    if (sameFile(source, target)) {
        setProblem(kOntoItself);
        return false;
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        setProblem(input.errorString());
        return false;
    }
    // A temporary file beside the target, renamed over it once complete:
    // until then whatever was there stays.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        setProblem(output.errorString());
        return false;
    }
    QByteArray chunk;
    while (!(chunk = input.read(kCopyChunk)).isEmpty()) {
        if (output.write(chunk) != chunk.size()) {
            const QString reason = output.errorString();
            output.cancelWriting();
            setProblem(reason);
            return false;
        }
    }
    if (input.error() != QFileDevice::NoError) {
        const QString reason = input.errorString();
        output.cancelWriting();
        setProblem(reason);
        return false;
    }
    if (!output.commit()) {
        setProblem(output.errorString());
        return false;
    }
    return true;
}

void RecordingResultModel::reveal()
{
    const QString path = file();
    if (!path.isEmpty() && m_services.fileManager)
        m_services.fileManager->reveal(path);
}

void RecordingResultModel::setConfirmDelete(bool shown)
{
    if (shown == m_confirmDelete)
        return;
    m_confirmDelete = shown;
    emit confirmDeleteChanged();
}

QString RecordingResultModel::deleteMessage() const
{
    const bool uploaded = m_record && m_record->slug;
    return recordingDeleteMessage(uploaded, m_services.share ? m_services.share->siteName() : QString());
}

void RecordingResultModel::deleteRecording()
{
    setConfirmDelete(false);
    if (m_state != State::Done || !m_record)
        return;
    if (m_services.recordings)
        m_services.recordings->remove(*m_record);
    close();
}

void RecordingResultModel::close()
{
    if (m_services.closeWindow)
        m_services.closeWindow();
}

void RecordingResultModel::refreshRecord()
{
    if (!m_record || !m_record->id || !m_services.recordings)
        return;
    if (std::optional<RecordingRecord> stored = m_services.recordings->recording(*m_record->id))
        m_record = std::move(stored);
    emit shownChanged();
}

void RecordingResultModel::makePanel()
{
    if (m_panel)
        m_panel->deleteLater();
    m_panel = nullptr;
    if (!m_services.share || !m_record || !m_record->id || file().isEmpty())
        return;
    const RecordingRecord record = *m_record;
    const QString movie = file();
    QPointer<RecordingResultModel> self(this);
    QPointer<RecordingsModel> recordings(m_services.recordings);
    QPointer<ShareService> share(m_services.share);

    LibraryShareModel::Embedding embedding;
    embedding.kind = LibraryShareModel::Kind::video;
    embedding.slug = record.slug;
    embedding.upload = [self, share, movie, duration = record.duration](ShareClient::Progress progress,
                                                                        std::function<void(ShareResult<share::Created>)> done) {
        if (!self || !share) {
            ShareResult<share::Created> gone;
            gone.failure.message = QStringLiteral("The upload did not finish. Try again.");
            done(std::move(gone));
            return;
        }
        const QString title = trimmedWhiteSpace(self->m_title).toString();
        share->uploadRecording(movie, title, duration, std::move(progress), std::move(done));
    };
    // The upload is recorded even when the window has closed meanwhile.
    embedding.onUploaded = [self, recordings, record](const share::Created& created) {
        if (recordings)
            recordings->markShared(record, created.slug, created.url);
        if (!self)
            return;
        self->refreshRecord();
        if (self->m_record && !self->m_record->slug)
            self->m_record->slug = created.slug; // the write failed: this window still knows
        if (self->m_panel)
            self->m_panel->setSlug(created.slug);
    };
    embedding.onRemoved = [self, recordings, record] {
        if (recordings) {
            RecordingRecord current = record;
            if (self && self->m_record)
                current.slug = self->m_record->slug;
            recordings->clearShared(current);
        }
        if (!self)
            return;
        self->refreshRecord();
        if (self->m_record)
            self->m_record->slug.reset();
        emit self->shownChanged();
        if (self->m_panel)
            self->m_panel->setSlug(std::nullopt);
    };
    LibraryShareModel::Services services = m_services.sharePanel;
    services.service = m_services.share;
    m_panel = new LibraryShareModel(std::move(embedding), std::move(services));
    QQmlEngine::setObjectOwnership(m_panel, QQmlEngine::CppOwnership);
}

void RecordingResultModel::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    if (playing)
        ownPlayback::began();
    else
        ownPlayback::ended();
}

} // namespace tavrik
