#pragma once

// Internal to the database library: reading search rows into SearchHits, shared by
// the word searches and the similarity searches so both report a row alike.

#include "database/SearchHit.h"
#include "database/Statement.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace tavrik::detail {

// A capture row with the columns id, capturedAt, bundleID, appName, windowTitle,
// url, source, segmentID, frameTime, pinned, note and snippet. A source text
// that names no TextSource reads as OCR.
SearchHit captureHitFromRow(const Statement& row);

// A transcript row with the columns id, at, meetingID, speaker, title and snippet.
SearchHit transcriptHitFromRow(const Statement& row);

// "1,2,3": row ids written into generated IN lists. Only integers ever go into
// statement text this way.
template <class Ids>
std::string idList(const Ids& ids)
{
    std::string list;
    for (const std::int64_t id : ids) {
        if (!list.empty())
            list += ',';
        list += std::to_string(id);
    }
    return list;
}

} // namespace tavrik::detail
