#pragma once

#include "database/EmbeddingVector.h"
#include "models/ModelPackage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tavrik {

// Turns texts into vectors for search by meaning with the installed embedding
// package, and names the model tag every stored vector carries. A text is
// prepared as a stored passage (the package's passage template around a title
// and a body) or as a search query (the package's query prefix before the body),
// bodies cut to kMaxTextCharacters user-perceived characters.
//
// The model itself runs behind `EmbedFunction` (the built-in runtime's
// embedding slot, which normalises what it returns), and the installed package
// comes from `InstalledLookup` (the model store's installed embedding package);
// the application binds both. The stored form, the score and the tag are the
// database's (`EmbeddingVector`), so every writer and every search agree.
//
// Any thread. `embed` and `embedQuery` block while the model runs: call them off
// the main thread. The configured choice sits behind a mutex, held only to copy
// or replace it.
class Embedder {
public:
    // Whether search by meaning is on, and the model tag to write and search with.
    struct Choice {
        bool enabled = false;
        QString model;

        bool operator==(const Choice&) const = default;
    };

    // One thing to embed.
    struct Item {
        QString title;
        QString text;
    };

    using Vector = std::vector<float>;
    using Vectors = std::vector<std::optional<Vector>>;
    // One optional vector per text, in order, or nothing when the model file
    // cannot be loaded.
    using EmbedFunction = std::function<std::optional<Vectors>(const QString& modelPath, const QStringList& texts)>;
    using InstalledLookup = std::function<std::optional<InstalledModel>()>;

    static constexpr qsizetype kMaxTextCharacters = 1500;

    Embedder(InstalledLookup installed, EmbedFunction embed);
    Embedder(const Embedder&) = delete;
    Embedder& operator=(const Embedder&) = delete;

    // Starts enabled with an empty model; the application stores the
    // `semanticSearch` setting here.
    Choice configuredChoice() const;
    void setConfiguredChoice(const Choice& choice);

    // Enabled as configured; the model is the installed package's tag, or the
    // configured model when none is installed.
    Choice current() const;

    // Nothing when switched off, when no embedding package is installed, or when
    // the model could not answer for every text; else one optional vector per
    // item. Items with no letter in their title or body get no vector and are
    // not sent to the model.
    std::optional<Vectors> embed(const QList<Item>& items, bool passages) const;
    // The query-form vector of a search text.
    std::optional<Vector> embedQuery(const QString& text) const;

    // To unit length, in single precision; a vector whose squared length is not
    // above 0 (all zeros, or holding a non-number) is returned unchanged.
    static Vector normalize(Vector vector);
    static EmbeddingVector::Quantized quantize(std::span<const float> vector) { return EmbeddingVector::quantize(vector); }
    static float similarity(std::span<const float> query, QByteArrayView stored, float scale)
    {
        return EmbeddingVector::similarity(query, stored, scale);
    }
    // "builtin:" + package id + "/v" + vector version.
    static QString modelTag(const ModelPackage& package) { return EmbeddingVector::modelTag(package.id, package.vectorVersion); }

    // The text handed to the model for one item, or nothing when it has no letter.
    static std::optional<QString> preparedText(const Item& item, const ModelPackage& package, bool passages);

private:
    InstalledLookup m_installed;
    EmbedFunction m_embed;

    mutable std::mutex m_choiceMutex;
    Choice m_choice{true, {}};
};

} // namespace tavrik
