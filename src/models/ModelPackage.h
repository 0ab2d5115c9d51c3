#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace tavrik {

// One model file Tavrik runs itself: the answer model of the built-in engine,
// the embedding model of search by meaning, or the speech model.
struct ModelPackage {
    enum class Kind { chat, embedding, speech };

    QString id;
    Kind kind = Kind::chat;
    QString title;
    QString detail;
    QString license;
    QString licenseID;
    std::optional<QString> agreement; // accepted before the download starts
    QString fileName;
    // Where the file is published, at a pinned revision so the bytes behind
    // it cannot change under the digest; a mirror setting replaces it.
    QUrl sourceURL;
    std::int64_t bytes = 0;
    QString sha256; // 64 lowercase hexadecimal characters
    QString queryPrefix; // before a search text that is embedded
    QString passageTemplate; // "{title}" and "{text}" placeholders
    float minimumScore = 0;
    int vectorVersion = 0;

    bool operator==(const ModelPackage&) const = default;

    // The three packages, chat first, then embedding, then speech.
    static const QList<ModelPackage>& catalogue();
    // The first catalogue package of a kind.
    static const ModelPackage& forKind(Kind kind);

    static QString kindRawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);
};

// A package whose verified file is in the models folder.
struct InstalledModel {
    ModelPackage package;
    QString path; // absolute
};

} // namespace tavrik
