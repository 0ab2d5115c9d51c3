#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace tavrik {

// What the document indexer compares a file with (DocumentStore::fileStamps).
struct FileStamp {
    std::int64_t id = 0;
    QDateTime modifiedAt;
    std::int64_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

// DocumentStore::filesNeedingVectors: a document waiting for a vector; `text` holds at most
// its first 1600 code points.
struct FileToEmbed {
    std::int64_t id = 0;
    QString name;
    QString text;

    bool operator==(const FileToEmbed&) const = default;
};

// DocumentStore::fileStats.
struct FileStats {
    int files = 0;
    std::int64_t characters = 0; // code points of every stored text
    int embedded = 0; // rows whose vector belongs to the asked model, tried ones included

    bool operator==(const FileStats&) const = default;
};

} // namespace tavrik
