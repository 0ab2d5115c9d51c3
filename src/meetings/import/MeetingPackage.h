#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrik {

// The description of a meeting that the phone app stores inside the audio
// file it records: one metadata item whose string value is kPrefix followed
// by the JSON of one object.
//
// Stored form, the keys in this order, an optional one left out when it has
// no value:
//   {"title": text, "startedAt": "2025-03-14T09:30:00Z", "duration": seconds,
//    "template": text, "notes": text,
//    "markers": [{"id": "<UUID>", "seconds": number, "label": text}, ...],
//    "source": text}
// A reader ignores unknown keys, takes a missing or null optional key as no
// value, and rejects the whole package when a required key is missing, any
// key has the wrong type, one marker is bad, "startedAt" is not a date-time
// with whole seconds and a zone ("Z" or "+HH:MM"), an "id" is not a UUID in
// its hyphenated form, or the JSON nests deeper than kMaxDepth.
struct MeetingPackage {
    struct Marker {
        QUuid id;
        double seconds = 0; // from the start of the recording
        std::optional<QString> label;

        bool operator==(const Marker&) const = default;
    };

    // Format version 1; any other prefix is not a package.
    static constexpr const char* kPrefix = "tavrik-meeting/1 ";
    static constexpr int kMaxDepth = 8;

    std::optional<QString> title;
    QDateTime startedAt;
    double duration = 0; // seconds, as the phone measured it
    std::optional<QString> template_; // raw value of a meeting template, not checked here
    std::optional<QString> notes;
    QList<Marker> markers;
    QString source; // read, never interpreted

    bool operator==(const MeetingPackage&) const = default;

    // The metadata item's value: kPrefix and the compact JSON, "startedAt"
    // in UTC to the whole second (truncated), marker ids in upper case.
    QString metadataValue() const;
    // The package a metadata item's value carries; nothing for any other text.
    static std::optional<MeetingPackage> fromMetadataValue(const QString& value);

    // The meeting's user notes: the trimmed notes, then a "Marked moments:"
    // block with one line per marker in time order; nothing when neither
    // has anything.
    std::optional<QString> noteText() const;
    // "m:ss" below an hour, "h:mm:ss" from there; whole seconds rounded
    // down, negative as 0.
    static QString markerTimeText(double seconds);
};

size_t qHash(const MeetingPackage::Marker& marker, size_t seed = 0);

} // namespace tavrik
