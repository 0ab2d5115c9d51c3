// Storage of the error memory: one row per distinct error signature, closed by
// a later success in the same app and reopened when seen again.

#include "database/ErrorStore.h"

#include "common/Text.h"
#include "database/Connection.h"
#include "common/Text.h"
#include "database/Database.h"

#include <QSet>

namespace tavrik {

namespace {

constexpr qint64 kCameBackAfterSeconds = 3600;
constexpr qint64 kFixWindowSeconds = 7200;
constexpr int kFilterPieces = 6;
constexpr int kMaxFixSteps = 20;

std::optional<SeenErrorRecord> errorBySignature(Connection& connection, const QString& signature)
{
    Statement statement = connection.prepare("SELECT * FROM seenError WHERE signature = ?");
    statement.bindAll(signature);
    if (!statement.step())
        return std::nullopt;
    return readRecord<SeenErrorRecord>(statement);
}

} // namespace

ErrorOutcome ErrorStore::recordError(const QString& signature, const QString& message, const QString& bundleID, const QString& appName,
                                     const QDateTime& at, std::int64_t captureID)
{
    return m_database.write([&](Connection& writer) {
        std::optional<SeenErrorRecord> row = errorBySignature(writer, signature);
        if (!row) {
            SeenErrorRecord error;
            error.signature = signature;
            error.message = message;
            error.bundleID = bundleID;
            error.appName = appName;
            error.firstSeenAt = at;
            error.lastSeenAt = at;
            error.count = 1;
            error.lastCaptureID = captureID;
            error.isOpen = true;
            insertRecord(writer, error);
            return ErrorOutcome::created();
        }

        ErrorOutcome outcome = ErrorOutcome::seenAgain();
        // Measured from the last sighting, not from the fix.
        if (!row->isOpen && row->fixedAt && row->lastSeenAt.msecsTo(at) > kCameBackAfterSeconds * 1000)
            outcome = ErrorOutcome::cameBack(*row->fixedAt);

        row->isOpen = true;
        row->message = message;
        row->bundleID = bundleID;
        row->appName = appName;
        row->lastSeenAt = std::max(row->lastSeenAt, at);
        row->lastCaptureID = captureID;
        row->count += 1;
        updateRecord(writer, *row);
        return outcome;
    });
}

int ErrorStore::markErrorsFixed(const QDateTime& at, std::int64_t captureID, const QString& bundleID)
{
    return m_database.write([&](Connection& writer) {
        return writer.execute("UPDATE seenError SET isOpen = 0, fixedAt = ?, fixCaptureID = ?, fixFromAt = lastSeenAt\n"
                              "WHERE isOpen = 1 AND bundleID = ? AND lastSeenAt <= ? AND lastSeenAt >= ?",
                              at, captureID, bundleID, at, at.addSecs(-kFixWindowSeconds));
    });
}

QList<SeenErrorRecord> ErrorStore::seenErrors(const QString& filter, int limit)
{
    // Every piece of the filter must occur in the lower-cased message or in
    // the signature. % and _ typed by the user are dropped, not escaped: they
    // mean nothing special here.
    QStringList patterns;
    const QStringList pieces = filter.toLower().split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size() && i < kFilterPieces; ++i) {
        if (graphemeCount(pieces[i]) <= 1)
            continue;
        QString piece = pieces[i];
        piece.remove(u'%');
        piece.remove(u'_');
        patterns.append(u'%' + piece + u'%');
    }

    std::string sql = "SELECT * FROM seenError";
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        sql += std::string("(") + Connection::kLowerFunctionName + "(message) LIKE ? OR signature LIKE ?)";
    }
    sql += " ORDER BY lastSeenAt DESC LIMIT ?";

    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        int index = 0;
        for (const QString& pattern : patterns) {
            statement.bind(++index, pattern);
            statement.bind(++index, pattern);
        }
        statement.bind(++index, std::max(limit, 0));
        QList<SeenErrorRecord> errors;
        while (statement.step())
            errors.append(readRecord<SeenErrorRecord>(statement));
        return errors;
    });
}

std::optional<SeenErrorRecord> ErrorStore::seenError(const QString& signature)
{
    return m_database.read([&](Connection& reader) { return errorBySignature(reader, signature); });
}

bool ErrorStore::deleteSeenError(std::int64_t id)
{
    return m_database.write([&](Connection& writer) { return writer.execute("DELETE FROM seenError WHERE id = ?", id) > 0; });
}

QList<FixStep> ErrorStore::fixSteps(const SeenErrorRecord& error)
{
    if (!error.fixFromAt || !error.fixedAt)
        return {};
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT id, capturedAt, appName, windowTitle, url FROM capture\n"
                                             "WHERE capturedAt >= ? AND capturedAt <= ? AND source != 'clipboard'\n"
                                             "ORDER BY capturedAt LIMIT 400");
        statement.bindAll(error.fixFromAt->addSecs(-30), *error.fixedAt);
        QList<FixStep> steps;
        QSet<QString> seen;
        while (steps.size() < kMaxFixSteps && statement.step()) {
            const QString appName = statement.get<QString>("appName");
            const QString title = statement.get<QString>("windowTitle");
            // One step per app and window, at its first moment.
            const QString key = appName + QChar(0x1F) + title;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            steps.append(FixStep{statement.get<QDateTime>("capturedAt"), appName, title, statement.get<std::optional<QString>>("url"),
                                 statement.get<std::int64_t>("id")});
        }
        return steps;
    });
}

} // namespace tavrik
