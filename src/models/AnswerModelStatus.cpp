#include "models/AnswerModelStatus.h"

#include "common/MainThread.h"
#include "models/LocalModel.h"

#include <QPointer>

namespace tavrik {

AnswerModelStatus::AnswerModelStatus(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_backend = m_services.backend ? m_services.backend() : ModelBackend::builtIn;
    m_reason = reasonFor(m_backend);
}

AnswerModelStatus::Reason AnswerModelStatus::reasonFor(ModelBackend backend) const
{
    if (m_services.model && m_services.model->canAnswer(backend))
        return Reason::none;
    switch (backend) {
    case ModelBackend::apple:
        return Reason::notOnThisComputer;
    case ModelBackend::builtIn:
        return Reason::notDownloaded;
    case ModelBackend::anthropic:
    case ModelBackend::openai:
        return Reason::noKey;
    case ModelBackend::ollama:
        return Reason::serverNotAnswering;
    }
    return Reason::notOnThisComputer;
}

QString AnswerModelStatus::summaryOf(ModelBackend backend, Reason reason)
{
    const QString title = backendTitle(backend);
    switch (reason) {
    case Reason::none:
        return title;
    case Reason::noKey:
        return title + QStringLiteral(", no key yet");
    case Reason::notDownloaded:
        return title + QStringLiteral(", not downloaded yet");
    case Reason::serverNotAnswering:
        return title + QStringLiteral(", not answering");
    case Reason::notOnThisComputer:
        return title + QStringLiteral(", not on this computer");
    }
    return title;
}

QString AnswerModelStatus::notReadyLine() const
{
    return canAnswer() ? QString() : summary() + QStringLiteral(" \u00B7 ") + kModelSettings;
}

void AnswerModelStatus::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ModelBackend backend = m_services.backend ? m_services.backend() : ModelBackend::builtIn;
    const Reason reason = reasonFor(backend);
    if (backend == m_backend && reason == m_reason)
        return;
    m_backend = backend;
    m_reason = reason;
    emit changed();
}

std::function<void()> AnswerModelStatus::refresher()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return [self = QPointer<AnswerModelStatus>(this)] {
        runOnMain(self, [self] { self->refresh(); });
    };
}

} // namespace tavrik
