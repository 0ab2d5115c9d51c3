#include "ui/connect/ModelCardModel.h"

#include "common/MainThread.h"

#include <QVariantMap>

#include <algorithm>
#include <array>

namespace tavrik {

namespace {

struct Item {
    ModelBackend backend;
    const char* title;
};

constexpr std::array kItems{
    Item{ModelBackend::apple, "System model"}, Item{ModelBackend::builtIn, "Tavrik model"}, Item{ModelBackend::anthropic, "Claude"},
    Item{ModelBackend::openai, "OpenAI"},      Item{ModelBackend::ollama, "Ollama"},
};

CloudModels::Provider providerOf(ModelBackend backend)
{
    return backend == ModelBackend::openai ? CloudModels::Provider::openai : CloudModels::Provider::anthropic;
}

} // namespace

ModelCardModel::ModelCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_cloud(new CloudModelSetupModel(m_services.cloud, this))
    , m_ollama(new OllamaSetupModel(m_services.ollama, this))
{
    const QString host = m_services.downloadHost ? m_services.downloadHost() : QString();
    m_builtInNote = QStringLiteral("Tavrik's own engine runs the model inside the app, on any supported computer. The model file is "
                                   "downloaded once from ")
        + host + QStringLiteral(" when you press Download; nothing is sent, and nothing else is ever fetched.");
    for (const ModelPackage& package : m_services.catalogue) {
        if (package.kind == ModelPackage::Kind::chat)
            m_chatRows << new ModelPackageRowModel(package, m_services.rows, this);
    }
    m_backend = m_services.backend ? m_services.backend() : ModelBackend::builtIn;
    if (m_services.answerModel)
        connect(m_services.answerModel, &AnswerModelStatus::changed, this, &ModelCardModel::changed);
    enterSection();
}

QVariantList ModelCardModel::items() const
{
    QVariantList items;
    for (const Item& item : kItems) {
        if (item.backend == ModelBackend::apple && m_backend != ModelBackend::apple)
            continue;
        items << QVariantMap{{QStringLiteral("value"), int(item.backend)}, {QStringLiteral("title"), QString::fromLatin1(item.title)}};
    }
    return items;
}

void ModelCardModel::setBackend(int backend)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool known = std::ranges::any_of(kItems, [backend](const Item& item) { return int(item.backend) == backend; });
    if (!known || !m_services.setBackend)
        return;
    m_services.setBackend(ModelBackend(backend));
    refresh();
}

ModelCardModel::Section ModelCardModel::section() const
{
    switch (m_backend) {
    case ModelBackend::apple:
        return Section::System;
    case ModelBackend::builtIn:
        return Section::BuiltIn;
    case ModelBackend::anthropic:
    case ModelBackend::openai:
        return Section::Cloud;
    case ModelBackend::ollama:
        return Section::Ollama;
    }
    return Section::BuiltIn;
}

QString ModelCardModel::notReadyText() const
{
    const AnswerModelStatus* status = m_services.answerModel;
    if (!status || status->canAnswer())
        return {};
    return status->summary() + QStringLiteral(". Until it can answer, Ask Tavrik is off and summaries are extractive.");
}

void ModelCardModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ModelBackend now = m_services.backend ? m_services.backend() : m_backend;
    if (now == m_backend) {
        // A model name may have changed elsewhere.
        m_cloud->refresh();
        m_ollama->refresh();
        return;
    }
    m_backend = now;
    enterSection();
    emit changed();
}

void ModelCardModel::enterSection()
{
    if (section() == Section::Cloud)
        m_cloud->reset(providerOf(m_backend));
    else if (section() == Section::Ollama)
        m_ollama->reset();
}

} // namespace tavrik
