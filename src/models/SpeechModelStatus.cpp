#include "models/SpeechModelStatus.h"

#include "models/ModelStore.h"

namespace tavrik {

SpeechModelStatus::Reason SpeechModelStatus::reasonOf(const ModelStore& store)
{
    if (store.installed(ModelPackage::Kind::speech))
        return Reason::none;
    for (const ModelPackage& package : store.catalogue()) {
        if (package.kind != ModelPackage::Kind::speech)
            continue;
        const ModelStore::Status::State state = store.status(package).state;
        if (state == ModelStore::Status::State::downloading || state == ModelStore::Status::State::verifying)
            return Reason::downloading;
    }
    return Reason::notDownloaded;
}

QString SpeechModelStatus::summary(Reason reason)
{
    switch (reason) {
    case Reason::none:
        return kTitle;
    case Reason::notDownloaded:
        return kTitle + QStringLiteral(", not downloaded yet");
    case Reason::downloading:
        return kTitle + QStringLiteral(", still downloading");
    }
    return kTitle;
}

QString SpeechModelStatus::notReadyLine(Reason reason)
{
    return reason == Reason::none ? QString() : summary(reason) + QStringLiteral(" \u00B7 ") + AnswerModelStatus::kModelSettings;
}

} // namespace tavrik
