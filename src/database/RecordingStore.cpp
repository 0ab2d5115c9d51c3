// Screen recordings and the links of items shared on the sharing service. The
// database never touches the movie files: deleting a recording hands its path
// back to the caller.

#include "database/RecordingStore.h"

#include "database/Database.h"

namespace tavrik {

QString rawValue(SharedLinkRecord::Kind kind)
{
    switch (kind) {
    case SharedLinkRecord::Kind::video:
        return QStringLiteral("video");
    case SharedLinkRecord::Kind::meeting:
        return QStringLiteral("meeting");
    }
    return QString();
}

std::optional<SharedLinkRecord::Kind> sharedLinkKindFromRaw(QStringView raw)
{
    if (raw == u"video")
        return SharedLinkRecord::Kind::video;
    if (raw == u"meeting")
        return SharedLinkRecord::Kind::meeting;
    return std::nullopt;
}

namespace {

SharedLinkRecord readSharedLink(const Statement& row)
{
    SharedLinkRecord link;
    link.slug = row.get<QString>("slug");
    link.kind = row.get<SharedLinkRecord::Kind>("kind");
    link.title = row.get<QString>("title");
    link.url = row.get<QString>("url");
    link.deleteToken = row.get<QString>("deleteToken");
    link.meetingID = row.get<std::optional<std::int64_t>>("meetingID");
    link.createdAt = row.get<QDateTime>("createdAt");
    return link;
}

QList<SharedLinkRecord> readSharedLinks(Statement& statement)
{
    QList<SharedLinkRecord> links;
    while (statement.step())
        links.append(readSharedLink(statement));
    return links;
}

} // namespace

RecordingRecord RecordingStore::insertRecording(RecordingRecord recording)
{
    recording.id.reset();
    m_database.write([&](Connection& writer) { insertRecord(writer, recording); });
    return recording;
}

QList<RecordingRecord> RecordingStore::recordings()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM recording ORDER BY createdAt DESC");
        QList<RecordingRecord> recordings;
        while (statement.step())
            recordings.append(readRecord<RecordingRecord>(statement));
        return recordings;
    });
}

std::optional<RecordingRecord> RecordingStore::recording(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<RecordingRecord> {
        Statement statement = reader.prepare("SELECT * FROM recording WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<RecordingRecord>(statement);
    });
}

void RecordingStore::updateRecording(std::int64_t id, const std::optional<QString>& title, const std::optional<SlugChange>& slugChange)
{
    m_database.write([&](Connection& writer) {
        if (title)
            writer.execute("UPDATE recording SET title = ? WHERE id = ?", *title, id);
        if (slugChange)
            writer.execute("UPDATE recording SET slug = ? WHERE id = ?", slugChange->slug, id);
    });
}

std::optional<QString> RecordingStore::deleteRecording(std::int64_t id)
{
    return m_database.write([&](Connection& writer) {
        const auto path = writer.queryValue<QString>("SELECT path FROM recording WHERE id = ?", id);
        writer.execute("DELETE FROM recording WHERE id = ?", id);
        return path;
    });
}

void RecordingStore::saveSharedLink(const SharedLinkRecord& link)
{
    m_database.write([&](Connection& writer) {
        const int changed =
            writer.execute("UPDATE sharedLink SET kind = ?, title = ?, url = ?, deleteToken = ?, meetingID = ?, createdAt = ? "
                           "WHERE slug = ?",
                           link.kind, link.title, link.url, link.deleteToken, link.meetingID, link.createdAt, link.slug);
        if (changed == 0) {
            writer.execute("INSERT INTO sharedLink (slug, kind, title, url, deleteToken, meetingID, createdAt) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)",
                           link.slug, link.kind, link.title, link.url, link.deleteToken, link.meetingID, link.createdAt);
        }
    });
}

QList<SharedLinkRecord> RecordingStore::allSharedLinks()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM sharedLink ORDER BY createdAt DESC");
        return readSharedLinks(statement);
    });
}

std::optional<SharedLinkRecord> RecordingStore::latestSharedLink(std::int64_t meetingID)
{
    return m_database.read([&](Connection& reader) -> std::optional<SharedLinkRecord> {
        Statement statement = reader.prepare("SELECT * FROM sharedLink WHERE meetingID = ? ORDER BY createdAt DESC LIMIT 1");
        statement.bindAll(meetingID);
        if (!statement.step())
            return std::nullopt;
        return readSharedLink(statement);
    });
}

bool RecordingStore::deleteSharedLink(const QString& slug)
{
    return m_database.write([&](Connection& writer) { return writer.execute("DELETE FROM sharedLink WHERE slug = ?", slug) > 0; });
}

} // namespace tavrik
