#include "models/ModelPackage.h"

namespace tavrik {

namespace {

const QString kTitleAndText = QStringLiteral("{title}\n{text}");

// The digests of the files as the download service serves them are not
// recorded yet: until they are, a download or a picked file fails its check.
QList<ModelPackage> makeCatalogue()
{
    ModelPackage chat;
    chat.id = QStringLiteral("qwen3-1.7b");
    chat.kind = ModelPackage::Kind::chat;
    chat.title = QStringLiteral("Tavrik model (standard)");
    chat.detail = QStringLiteral("Answers, summaries, digests and workflows. Qwen3 1.7B, English and Turkish among 100+ languages. "
                                 "Needs about 2 GB of memory while it works.");
    chat.license = QStringLiteral("Apache 2.0");
    chat.licenseID = QStringLiteral("qwen3");
    chat.fileName = QStringLiteral("Qwen3-1.7B-Q4_K_M.gguf");
    chat.bytes = 1107409472;
    chat.passageTemplate = kTitleAndText;

    ModelPackage embedding;
    embedding.id = QStringLiteral("embeddinggemma-300m");
    embedding.kind = ModelPackage::Kind::embedding;
    embedding.title = QStringLiteral("Search by meaning");
    embedding.detail = QStringLiteral("Sentence vectors for semantic search. EmbeddingGemma 300M, 100+ languages.");
    embedding.license = QStringLiteral("Gemma Terms of Use");
    embedding.licenseID = QStringLiteral("embeddinggemma");
    embedding.agreement = QStringLiteral(
        "EmbeddingGemma is provided by Google under the Gemma Terms of Use. By downloading it you agree to those terms, including the "
        "Gemma Prohibited Use Policy: among other things, the model may not be used to break the law, to harm, harass or deceive "
        "people, to generate or spread malware or spam, or to make automated decisions that affect people's rights without a human "
        "in the loop. Tavrik uses it only to search your own memories on this computer.");
    embedding.fileName = QStringLiteral("embeddinggemma-300M-Q8_0.gguf");
    embedding.bytes = 333590944;
    embedding.queryPrefix = QStringLiteral("task: search result | query: ");
    embedding.passageTemplate = QStringLiteral("title: {title} | text: {text}");

    ModelPackage speech;
    speech.id = QStringLiteral("whisper-large-v3-turbo");
    speech.kind = ModelPackage::Kind::speech;
    speech.title = QStringLiteral("Meeting transcription");
    speech.detail = QStringLiteral("Writes down meetings in any of 99 languages and notices the language by itself, even when it "
                                   "changes mid-meeting. Whisper large-v3-turbo, runs on this computer.");
    speech.license = QStringLiteral("MIT");
    speech.licenseID = QStringLiteral("whisper");
    speech.fileName = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    speech.bytes = 574041195;
    speech.passageTemplate = kTitleAndText;

    QList<ModelPackage> packages{chat, embedding, speech};
    for (ModelPackage& package : packages) {
        package.minimumScore = 0.2f;
        package.vectorVersion = 2;
    }
    return packages;
}

} // namespace

const QList<ModelPackage>& ModelPackage::catalogue()
{
    static const QList<ModelPackage> packages = makeCatalogue();
    return packages;
}

const ModelPackage& ModelPackage::forKind(Kind kind)
{
    for (const ModelPackage& package : catalogue()) {
        if (package.kind == kind)
            return package;
    }
    Q_UNREACHABLE();
}

QString ModelPackage::kindRawValue(Kind kind)
{
    switch (kind) {
    case Kind::chat:
        return QStringLiteral("chat");
    case Kind::embedding:
        return QStringLiteral("embedding");
    case Kind::speech:
        return QStringLiteral("speech");
    }
    return {};
}

std::optional<ModelPackage::Kind> ModelPackage::kindFromRawValue(const QString& raw)
{
    for (Kind kind : {Kind::chat, Kind::embedding, Kind::speech}) {
        if (kindRawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace tavrik
