#pragma once

#include "database/TextSource.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

// The one result shape of every search: captures, meeting transcript lines and
// indexed documents. The kinds never share an id: a capture hit carries the
// capture id, a transcript-line hit minus the line's row id (bundle identifier
// kMeetingBundleID), a document hit -(document id + 2^40) (kFileBundleID).
//
// Snippets of word matches mark each matched term with kMatchStart/kMatchEnd and
// show an ellipsis where the text is cut; other snippets are the first 160
// characters of the text.
struct SearchHit {
    static constexpr char16_t kMatchStart = u'\uE000';
    static constexpr char16_t kMatchEnd = u'\uE001';
    static constexpr std::int64_t kDocumentIDOffset = std::int64_t(1) << 40;
    static inline const QString kMeetingBundleID = QStringLiteral("tavrik.meeting");
    static inline const QString kFileBundleID = QStringLiteral("tavrik.file");

    std::int64_t id = 0;
    QDateTime capturedAt;
    QString bundleID;
    QString appName;
    QString windowTitle;
    std::optional<QString> url;
    TextSource source = TextSource::ocr;
    QString snippet;
    std::optional<std::int64_t> segmentID;
    std::optional<double> frameTime; // seconds into the segment
    bool pinned = false;
    // Found by meaning rather than by its words.
    bool related = false;
    std::optional<QString> note;

    bool operator==(const SearchHit&) const = default;
};

} // namespace tavrik
