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

// Hits found without a word match show the opening of their text, cut at a
// word (cutAtWord). Their statements read one code point more than is shown,
// "substr(text, 1, 161)", so the cut knows whether the text goes on.
inline constexpr qsizetype kOpeningSnippetLength = 160;
enum class Snippet {
    asRead, // the full-text index's own snippet
    opening, // the text's first code points, as read above
};
QString openingSnippet(const QString& read);

// A capture row with the columns id, capturedAt, bundleID, appName, windowTitle,
// url, source, segmentID, frameTime, pinned, note and snippet. A source text
// that names no TextSource reads as OCR.
SearchHit captureHitFromRow(const Statement& row, Snippet snippet = Snippet::asRead);

// A transcript row with the columns id, at, meetingID, speaker, title and snippet.
SearchHit transcriptHitFromRow(const Statement& row, Snippet snippet = Snippet::asRead);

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
