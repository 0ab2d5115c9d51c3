#include "storage/Exporter.h"

#include "common/DateForm.h"
#include "common/Json.h"
#include "common/Log.h"
#include "database/CaptureStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "storage/FileOps.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

using fileops::Fd;
using nlohmann::json;

namespace {

constexpr JsonForm kLineForm{.pretty = false, .sortedKeys = true, .escapeSlashes = false};
constexpr JsonForm kFileForm{.pretty = true, .sortedKeys = true, .escapeSlashes = false};

std::string dateText(const QDateTime& moment)
{
    return DateForm::toApiText(moment).toStdString();
}

template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

void putOptionalDate(json& object, const char* key, const std::optional<QDateTime>& value)
{
    if (value)
        object[key] = dateText(*value);
}

json meetingObject(const MeetingRecord& meeting)
{
    json object = json::object();
    putOptional(object, "id", meeting.id);
    object["startedAt"] = dateText(meeting.startedAt);
    putOptionalDate(object, "endedAt", meeting.endedAt);
    object["title"] = meeting.title;
    object["language"] = meeting.language;
    putOptional(object, "summary", meeting.summary);
    putOptional(object, "decisions", meeting.decisions);
    putOptional(object, "actionItems", meeting.actionItems);
    putOptional(object, "audioPath", meeting.audioPath);
    putOptional(object, "audioBytes", meeting.audioBytes);
    putOptional(object, "speakerNames", meeting.speakerNames);
    putOptional(object, "userNotes", meeting.userNotes);
    putOptional(object, "template", meeting.template_);
    return object;
}

json transcriptObject(const TranscriptSegment& line)
{
    json object = json::object();
    putOptional(object, "id", line.id);
    object["meetingID"] = line.meetingID;
    object["at"] = dateText(line.at);
    object["endAt"] = dateText(line.endAt);
    object["speaker"] = line.speaker;
    object["text"] = line.text;
    return object;
}

json digestObject(const DigestRecord& digest)
{
    json object = json::object();
    putOptional(object, "id", digest.id);
    object["day"] = dateText(digest.day);
    object["headline"] = digest.headline;
    object["summary"] = digest.summary;
    object["highlights"] = digest.highlights;
    object["generatedAt"] = dateText(digest.generatedAt);
    return object;
}

json profileObject(const ProfileNote& note)
{
    json object = json::object();
    putOptional(object, "id", note.id);
    object["text"] = note.text;
    object["createdAt"] = dateText(note.createdAt);
    object["source"] = note.source;
    return object;
}

// Owner-only temporary in the export folder, renamed over `name` when complete.
void writeAtomically(int dir, const QString& folder, const QString& name, const std::string& content)
{
    const QString path = folder + QLatin1Char('/') + name;
    QString temporaryName;
    Fd file = fileops::createTemporaryAt(dir, name, temporaryName, folder);
    try {
        fileops::writeAll(file.get(), content.data(), content.size(), path);
        fileops::syncFile(file.get(), path);
        file.close(path);
        if (::renameat(dir, fileops::native(temporaryName).constData(), dir, fileops::native(name).constData()) != 0)
            fileops::throwErrno(errno, "cannot move into place", path);
    } catch (...) {
        ::unlinkat(dir, fileops::native(temporaryName).constData(), 0);
        throw;
    }
}

} // namespace

std::string Exporter::captureLine(const CaptureRecord& capture)
{
    json object = json::object();
    object["id"] = capture.id.value_or(0);
    object["at"] = dateText(capture.capturedAt);
    object["app"] = capture.appName;
    object["bundleID"] = capture.bundleID;
    object["title"] = capture.windowTitle;
    object["url"] = capture.url ? json(*capture.url) : json(nullptr);
    object["source"] = rawValue(capture.source);
    object["text"] = capture.text;
    return Json::write(object, kLineForm);
}

QString Exporter::folderName(const QDateTime& moment, const QTimeZone& timeZone)
{
    // Qt 6 formats with the C locale here, so the digits are always ASCII.
    return kFolderPrefix + moment.toTimeZone(timeZone).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

Exporter::Result Exporter::exportTo(Database& database, const QString& destination, const QDateTime& moment, const QTimeZone& timeZone)
{
    fileops::makeFolders(destination);
    Result result;
    result.folder = destination + QLatin1Char('/') + folderName(moment, timeZone);

    bool created = ::mkdir(fileops::native(result.folder).constData(), 0700) == 0;
    if (!created && (errno != EEXIST || !fileops::isFolder(result.folder)))
        fileops::throwErrno(errno == EEXIST ? ENOTDIR : errno, "cannot create", result.folder);
    try {
        const Fd dir = fileops::openFolder(result.folder);
        if (::fchmod(dir.get(), 0700) != 0)
            fileops::throwErrno(errno, "cannot restrict", result.folder);

        const QString capturesPath = result.folder + QLatin1Char('/') + kCapturesFileName;
        if (::unlinkat(dir.get(), fileops::native(kCapturesFileName).constData(), 0) != 0 && errno != ENOENT)
            fileops::throwErrno(errno, "cannot replace", capturesPath);
        Fd captures = fileops::createExclusiveAt(dir.get(), kCapturesFileName, capturesPath);
        database.captures().allCaptures([&](const CaptureRecord& capture) {
            std::string line = captureLine(capture);
            line += '\n';
            fileops::writeAll(captures.get(), line.data(), line.size(), capturesPath);
            ++result.captures;
        });

        json meetings = json::array();
        for (const MeetingRecord& meeting : database.meetings().meetings(kListLimit)) {
            json transcript = json::array();
            for (const TranscriptSegment& line : database.meetings().transcript(meeting.id.value_or(0)))
                transcript.push_back(transcriptObject(line));
            meetings.push_back(json{{"meeting", meetingObject(meeting)}, {"transcript", std::move(transcript)}});
            ++result.meetings;
        }
        writeAtomically(dir.get(), result.folder, kMeetingsFileName, Json::write(meetings, kFileForm));

        json digests = json::array();
        for (const DigestRecord& digest : database.history().digests(kListLimit))
            digests.push_back(digestObject(digest));
        writeAtomically(dir.get(), result.folder, kDigestsFileName, Json::write(digests, kFileForm));

        json notes = json::array();
        for (const ProfileNote& note : database.history().profileNotes())
            notes.push_back(profileObject(note));
        writeAtomically(dir.get(), result.folder, kProfileFileName, Json::write(notes, kFileForm));

        fileops::syncFile(captures.get(), capturesPath);
        captures.close(capturesPath);
        ::fsync(dir.get());
    } catch (...) {
        // A half-written export of private text is not left lying around.
        if (created)
            fileops::removeTree(result.folder);
        else
            qCWarning(lcStorage, "Export failed; the reused folder %s may hold partial files", qUtf8Printable(result.folder));
        throw;
    }
    return result;
}

} // namespace tavrik
