#include "models/ModelPackage.h"

namespace tavrik {

namespace {

const QString kTitleAndText = QStringLiteral("{title}\n{text}");

// Sizes and digests are those the publishers list for these files at the
// pinned revisions; a mirror must serve the same bytes.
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
    chat.sourceURL = QUrl(QStringLiteral(
        "https://huggingface.co/unsloth/Qwen3-1.7B-GGUF/resolve/d7f544eead698dbd1f15126ef60b45a1e1933222/Qwen3-1.7B-Q4_K_M.gguf"));
    chat.bytes = 1107409472;
    chat.sha256 = QStringLiteral("b139949c5bd74937ad8ed8c8cf3d9ffb1e99c866c823204dc42c0d91fa181897");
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
    embedding.sourceURL = QUrl(QStringLiteral("https://huggingface.co/ggml-org/embeddinggemma-300M-GGUF/resolve/"
                                              "0f741b5a6585bd53aeb15cd1372c56f2a0f65e12/embeddinggemma-300M-Q8_0.gguf"));
    embedding.bytes = 333590944;
    embedding.sha256 = QStringLiteral("b5ce9d77a3fc4b3b39ccb5643c36777911cc4eb46a66962eadfa3f5f60490d63");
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
    speech.sourceURL = QUrl(QStringLiteral(
        "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-large-v3-turbo-q5_0.bin"));
    speech.bytes = 574041195;
    speech.sha256 = QStringLiteral("394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2");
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
