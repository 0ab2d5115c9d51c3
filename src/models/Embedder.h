#pragma once

#include <QString>

namespace tavrik {

// The embedding model. Its vectors are stored and scored in the database's form
// (`EmbeddingVector`); the back ends add the model choice and the embedding itself.
class Embedder {
public:
    // Which model embeds, as the vector tables record it in their `model` column.
    struct Choice {
        bool enabled = false;
        QString model;
    };
};

} // namespace tavrik
