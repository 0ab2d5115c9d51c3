// The answers to a paired phone's requests, over the database. Runs on a
// request task (the runner), never on the sync thread; every failure becomes
// the answer's error sentence.

#include "common/Text.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "phone/SyncSession.h"
#include "storage/FileOps.h"
#include "storage/StoragePaths.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace tavrik {

namespace {

class AudioUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<sync::Meeting> syncMeeting(const MeetingRecord& record, const QMap<std::int64_t, std::int64_t>& lineCounts)
{
    if (!record.id)
        return std::nullopt;
    sync::Meeting meeting;
    meeting.id = *record.id;
    meeting.title = record.title;
    meeting.startedAt = record.startedAt;
    meeting.endedAt = record.endedAt;
    meeting.language = record.language;
    meeting.summary = record.summary;
    meeting.decisions = record.decisions ? nonEmptyLines(*record.decisions) : QList<QString>();
    meeting.actionItems = record.actionItems ? nonEmptyLines(*record.actionItems) : QList<QString>();
    meeting.notes = record.userNotes;
    meeting.template_ = record.template_;
    meeting.speakers = record.speakerNameMap();
    meeting.lines = lineCounts.value(*record.id, 0);
    meeting.hasAudio = record.audioPath.has_value() && !record.audioPath->isEmpty();
    meeting.ambient = record.title.startsWith(MeetingRecord::kAmbientTitlePrefix);
    return meeting;
}

sync::Commitment syncCommitment(const CommitmentRecord& record)
{
    sync::Commitment commitment;
    commitment.id = *record.id;
    commitment.kind = rawValue(record.kind);
    commitment.text = record.text;
    commitment.owner = record.owner;
    commitment.dueAt = record.dueAt;
    commitment.meetingID = record.meetingID;
    commitment.meetingTitle = record.meetingTitle;
    commitment.madeAt = record.madeAt;
    commitment.isDone = record.isDone;
    return commitment;
}

// Unmaps on every way out.
struct Mapping {
    void* address = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (address != MAP_FAILED)
            ::munmap(address, size);
    }
};

// The whole file, by its name inside `folder` only and never through a link,
// opened when sealed.
QByteArray readMeetingAudio(const QString& folder, const QString& recordedPath, std::int64_t meetingID,
                            const std::optional<SegmentCipher>& cipher)
{
    const QString path = folder.isEmpty() ? QString() : StoragePaths::fileInFolder(folder, recordedPath);
    if (path.isEmpty())
        throw AudioUnavailable("no such file");
    const fileops::Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw AudioUnavailable("no such file");
    if (info.st_size == 0)
        return {};
    // Mapped, so a sealed file is never held twice on the heap.
    Mapping mapping;
    mapping.size = std::size_t(info.st_size);
    mapping.address = ::mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping.address == MAP_FAILED)
        throw AudioUnavailable("cannot map the file");
    const QByteArrayView bytes(static_cast<const char*>(mapping.address), qsizetype(mapping.size));
    if (!SegmentCipher::hasMagic(SegmentCipher::kMagic, bytes))
        return bytes.toByteArray();
    if (!cipher)
        throw AudioUnavailable("sealed, and no key");
    return cipher->open(bytes, SegmentCipher::meetingAudioID(meetingID));
}

} // namespace

QList<QString> nonEmptyLines(const QString& text)
{
    QList<QString> lines;
    for (const QStringView piece : QStringView(text).split(u'\n')) {
        const QStringView trimmed = trimmedSpacesAndTabs(piece);
        if (!trimmed.isEmpty())
            lines.append(trimmed.toString());
    }
    return lines;
}

sync::Response SyncCore::handle(const sync::Request& request, const QString& phoneID)
{
    const auto couldNotRead = [] { return sync::Response::failure(QString::fromUtf8(syncText::kCouldNotRead)); };
    sync::Response response;
    try {
        switch (request.kind) {
        case sync::RequestKind::status:
            response.status = sync::Status{macName, appVersion};
            break;
        case sync::RequestKind::snapshot:
            response.snapshot = snapshot();
            break;
        case sync::RequestKind::transcript:
            if (!request.meetingID)
                return sync::Response::failure(QString::fromUtf8(syncText::kNoMeeting));
            response.transcript = transcript(*request.meetingID);
            break;
        case sync::RequestKind::audio:
            if (!request.meetingID)
                return sync::Response::failure(QString::fromUtf8(syncText::kNoMeeting));
            response.audio = audioChunk(*request.meetingID, request.offset.value_or(0));
            break;
        case sync::RequestKind::setDone: {
            if (!request.commitmentID)
                return sync::Response::failure(QString::fromUtf8(syncText::kNoPromise));
            const bool done = request.done.value_or(true);
            database->write([&](Connection& writer) { CommitmentRecord::markDone(writer, done, *request.commitmentID, clock); });
            raise({SyncEvent::Kind::changedLoops, {}, {}});
            response.snapshot = snapshot();
            break;
        }
        case sync::RequestKind::unpair:
            // The model forgets the phone on the event; the session closes
            // once this answer has gone out and the phone has left the set.
            raise({SyncEvent::Kind::unpaired, phoneID, {}});
            break;
        }
    } catch (const std::exception&) {
        return couldNotRead();
    }
    return response;
}

sync::Snapshot SyncCore::snapshot()
{
    if (!database)
        throw std::runtime_error("no database");
    MeetingStore& store = database->meetings();
    const QList<MeetingRecord> records = store.meetings(kSnapshotMeetings);
    const QMap<std::int64_t, std::int64_t> lineCounts = store.transcriptLineCounts();
    sync::Snapshot snapshot;
    for (const MeetingRecord& record : records) {
        if (std::optional<sync::Meeting> meeting = syncMeeting(record, lineCounts))
            snapshot.meetings.append(std::move(*meeting));
    }

    const QDateTime cutOff = clock.now().addSecs(-kSettledSeconds);
    const std::vector<CommitmentRecord> commitments = database->read(
        [](Connection& reader) { return CommitmentRecord::query(reader, std::nullopt, false, QString(), kSnapshotCommitments); });
    for (const CommitmentRecord& record : commitments) {
        // A done one without a date counts as done long ago.
        const bool keep = !record.isDone || (record.doneAt && *record.doneAt > cutOff);
        if (keep && record.id)
            snapshot.commitments.append(syncCommitment(record));
    }
    snapshot.at = clock.now();
    return snapshot;
}

QList<sync::Line> SyncCore::transcript(std::int64_t meetingID)
{
    if (!database)
        throw std::runtime_error("no database");
    MeetingStore& store = database->meetings();
    const std::optional<MeetingRecord> meeting = store.meeting(meetingID);
    const QMap<QString, QString> names = meeting ? meeting->speakerNameMap() : QMap<QString, QString>();
    QList<sync::Line> lines;
    for (const TranscriptSegment& segment : store.transcript(meetingID))
        lines.append({segment.at, MeetingRecord::speakerDisplayName(segment.speaker, names), segment.speaker == u"you", segment.text});
    return lines;
}

sync::AudioChunk SyncCore::audioChunk(std::int64_t meetingID, std::int64_t offset)
{
    QByteArray audio;
    {
        // Held through the read and the decryption: concurrent downloads wait
        // rather than decrypt the same file twice.
        std::lock_guard lock(m_audioMutex);
        audio = loadAudio(meetingID);
    }
    const std::int64_t total = audio.size();
    const std::int64_t start = std::clamp<std::int64_t>(offset, 0, total);
    const std::int64_t end = std::min(start + sync::kAudioChunkLength, total);
    sync::AudioChunk chunk{audio.sliced(qsizetype(start), qsizetype(end - start)), start, total};
    if (end == total) {
        // The last chunk is cut: the decrypted audio is not kept any longer.
        std::lock_guard lock(m_audioMutex);
        if (m_audioID == meetingID) {
            m_audioID = -1;
            m_audio = QByteArray();
        }
    }
    return chunk;
}

QByteArray SyncCore::loadAudio(std::int64_t meetingID)
{
    if (m_audioID == meetingID)
        return m_audio; // shared, not copied
    if (!database)
        throw std::runtime_error("no database");
    const std::optional<MeetingRecord> meeting = database->meetings().meeting(meetingID);
    if (!meeting || !meeting->audioPath)
        throw AudioUnavailable("no audio");
    // The earlier meeting's audio goes before this one is read.
    m_audioID = -1;
    m_audio = QByteArray();
    QByteArray audio = readMeetingAudio(meetingsFolder, *meeting->audioPath, meetingID, cipher);
    m_audioID = meetingID;
    m_audio = audio;
    return audio;
}

} // namespace tavrik
