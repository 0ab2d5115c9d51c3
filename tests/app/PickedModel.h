#pragma once

#include "models/ModelStore.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tavrik::test {

// A model file whose content is a published SHA-256 test vector, so the store
// verifies it like a real download.
inline const QByteArray kPickedModelContent = "The quick brown fox jumps over the lazy dog";

inline ModelPackage pickedModelPackage(const QString& id, ModelPackage::Kind kind, const QString& fileName)
{
    ModelPackage package;
    package.id = id;
    package.kind = kind;
    package.fileName = fileName;
    package.bytes = kPickedModelContent.size();
    package.sha256 = QStringLiteral("d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
    return package;
}

// Writes the model file where the user picked it and starts its import; the
// caller waits for the store to install it.
inline bool importPickedModel(ModelStore& store, const QString& picked, const ModelPackage& package)
{
    QFile file(picked);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(kPickedModelContent);
    file.close();
    store.importFile(picked, package);
    return true;
}

} // namespace tavrik::test
