#include "ui/onboarding/ModelStepModel.h"

#include "common/ByteCountText.h"
#include "common/MainThread.h"

#include <QLocale>

#include <algorithm>

namespace tavrik {

using StoreState = ModelStore::Status::State;

namespace {

bool isBusy(const ModelStore::Status& status)
{
    return status.state == StoreState::downloading || status.state == StoreState::verifying;
}

} // namespace

ModelStepPackage::ModelStepPackage(ModelStepModel& step, ModelPackage package, Extra extra, QString detail)
    : m_step(step)
    , m_package(std::move(package))
    , m_extra(extra)
    , m_detail(std::move(detail))
{
}

ModelStepPackage::Control ModelStepPackage::control() const
{
    return controlFor(m_shown);
}

ModelStepPackage::Control ModelStepPackage::controlFor(const ModelStore::Status& status) const
{
    switch (status.state) {
    case StoreState::notInstalled:
        return Control::Download;
    case StoreState::downloading:
        return Control::Progress;
    case StoreState::verifying:
        return Control::Checking;
    case StoreState::installed:
        return m_extra == Extra::useBuiltIn && !m_step.builtInSelected() ? Control::Use : Control::Ready;
    case StoreState::failed:
        return Control::Retry;
    }
    return Control::Download;
}

bool ModelStepPackage::installed() const
{
    return m_shown.state == StoreState::installed;
}

double ModelStepPackage::received() const
{
    return m_shown.state == StoreState::downloading ? double(std::max<std::int64_t>(m_shown.received, 0)) : 0;
}

double ModelStepPackage::total() const
{
    // An announced total of 0 draws against 1, so nothing divides by zero.
    return m_shown.state == StoreState::downloading ? double(std::max<std::int64_t>(m_shown.total, 1)) : 1;
}

QString ModelStepPackage::failure() const
{
    return m_shown.state == StoreState::failed ? m_shown.message : QString();
}

QString ModelStepPackage::failureDetail() const
{
    return m_shown.state == StoreState::failed ? m_shown.detail : QString();
}

bool ModelStepPackage::canImport() const
{
    return m_step.m_services.chooseFile && m_step.m_services.importFile;
}

void ModelStepPackage::runExtra()
{
    if (m_extra == Extra::useBuiltIn)
        m_step.useBuiltIn();
    else if (m_extra == Extra::semanticSearch)
        m_step.setSemanticSearch();
}

void ModelStepPackage::download()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_step.afterTerms({m_package}, [this] {
        runExtra();
        m_step.startDownload(m_package);
    });
}

void ModelStepPackage::importFile()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canImport())
        return;
    m_step.afterTerms({m_package}, [this] {
        const std::optional<QString> path = m_step.m_services.chooseFile(ModelStore::importInstruction(m_package));
        if (!path)
            return;
        runExtra();
        m_step.m_services.importFile(*path, m_package);
    });
}

void ModelStepPackage::retry()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_step.afterTerms({m_package}, [this] { m_step.startDownload(m_package); });
}

void ModelStepPackage::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_step.m_services.cancel)
        m_step.m_services.cancel(m_package);
}

void ModelStepPackage::use()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_step.useBuiltIn();
}

void ModelStepPackage::update()
{
    const ModelStore::Status now = m_step.status(m_package);
    const Control control = controlFor(now);
    if (now == m_shown && control == m_control)
        return;
    m_shown = now;
    m_control = control;
    emit changed();
}

ModelStepModel::ModelStepModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_chat(*this, ModelPackage::forKind(ModelPackage::Kind::chat), ModelStepPackage::Extra::useBuiltIn,
             QStringLiteral("Qwen3 1.7B inside the app, fully offline. ") + sizeText(ModelPackage::forKind(ModelPackage::Kind::chat).bytes)
                 + QStringLiteral(", once."))
    , m_speech(*this, ModelPackage::forKind(ModelPackage::Kind::speech), ModelStepPackage::Extra::none,
               QStringLiteral("Whisper large-v3-turbo, 99 languages, even when a meeting switches language. ")
                   + sizeText(ModelPackage::forKind(ModelPackage::Kind::speech).bytes)
                   + QStringLiteral(", once. Without it, meetings are not transcribed on this computer."))
    , m_embedding(*this, ModelPackage::forKind(ModelPackage::Kind::embedding), ModelStepPackage::Extra::semanticSearch,
                  QStringLiteral("EmbeddingGemma 300M, 100+ languages. ")
                      + sizeText(ModelPackage::forKind(ModelPackage::Kind::embedding).bytes)
                      + QStringLiteral(", once. Gemma Terms of Use apply."))
{
    m_shown = shown();
    for (ModelStepPackage* package : {&m_chat, &m_speech, &m_embedding})
        package->update();
}

QString ModelStepModel::sizeText(std::int64_t bytes)
{
    return byteCountText(bytes);
}

QList<ModelPackage> ModelStepModel::missing() const
{
    QList<ModelPackage> packages;
    for (const ModelStepPackage* package : {&m_chat, &m_speech, &m_embedding}) {
        if (status(package->package()).state != StoreState::installed)
            packages << package->package();
    }
    return packages;
}

QString ModelStepModel::downloadAllTitle() const
{
    std::int64_t bytes = 0;
    for (const ModelPackage& package : missing())
        bytes += package.bytes;
    return QStringLiteral("Download all \u00B7 ") + sizeText(bytes);
}

bool ModelStepModel::downloadAllEnabled() const
{
    const QList<ModelPackage> packages = missing();
    return std::any_of(packages.begin(), packages.end(), [this](const ModelPackage& package) { return !isBusy(status(package)); });
}

bool ModelStepModel::termsNoteShown() const
{
    const QList<ModelPackage> packages = missing();
    return std::any_of(packages.begin(), packages.end(), [](const ModelPackage& package) { return package.agreement.has_value(); });
}

void ModelStepModel::downloadAll()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QList<ModelPackage> packages = missing();
    if (packages.isEmpty())
        return;
    QList<ModelPackage> toStart;
    for (const ModelPackage& package : packages) {
        const ModelStore::Status now = status(package);
        if (now.state != StoreState::installed && !isBusy(now))
            toStart << package;
    }
    afterTerms(toStart, [this, packages, toStart] {
        for (const ModelPackage& package : toStart)
            startDownload(package);
        const bool embedding = std::any_of(packages.begin(), packages.end(),
                                           [](const ModelPackage& package) { return package.kind == ModelPackage::Kind::embedding; });
        if (embedding)
            setSemanticSearch();
        // No system model here: a local back end moves to the built-in one, a
        // cloud one stays.
        if (isLocal(backend()))
            useBuiltIn();
    });
}

void ModelStepModel::selectBuiltIn()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    useBuiltIn();
}

void ModelStepModel::setUp()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.openModelSettings)
        return;
    if (m_services.setModelBackend)
        m_services.setModelBackend(ModelBackend::anthropic);
    m_services.openModelSettings();
}

void ModelStepModel::agreeTerms()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::function<void()> action = std::move(m_pending);
    setPending({}, nullptr);
    if (action)
        action();
}

void ModelStepModel::readTerms()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString licenseID = m_licenseID;
    const bool wasShown = termsShown();
    setPending({}, nullptr);
    if (wasShown && m_services.openLicense)
        m_services.openLicense(licenseID);
}

void ModelStepModel::cancelTerms()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setPending({}, nullptr);
}

void ModelStepModel::statusesChanged()
{
    for (ModelStepPackage* package : {&m_chat, &m_speech, &m_embedding})
        package->update();
    update();
}

void ModelStepModel::settingsChanged()
{
    update();
    m_chat.update();
}

ModelStore::Status ModelStepModel::status(const ModelPackage& package) const
{
    return m_services.status ? m_services.status(package) : ModelStore::Status::notInstalled();
}

ModelBackend ModelStepModel::backend() const
{
    return m_services.modelBackend ? m_services.modelBackend() : ModelBackend::builtIn;
}

void ModelStepModel::startDownload(const ModelPackage& package)
{
    if (m_services.download)
        m_services.download(package);
}

void ModelStepModel::useBuiltIn()
{
    if (m_services.setModelBackend)
        m_services.setModelBackend(ModelBackend::builtIn);
    settingsChanged();
}

void ModelStepModel::setSemanticSearch()
{
    if (m_services.setSemanticSearch)
        m_services.setSemanticSearch(true);
}

void ModelStepModel::afterTerms(const QList<ModelPackage>& packages, std::function<void()> action)
{
    // Asked every time: an agreement is never remembered.
    const auto withTerms =
        std::find_if(packages.begin(), packages.end(), [](const ModelPackage& package) { return package.agreement.has_value(); });
    if (withTerms == packages.end()) {
        action();
        return;
    }
    setPending(std::move(action), &*withTerms);
}

void ModelStepModel::setPending(std::function<void()> pending, const ModelPackage* termsOf)
{
    const bool wasShown = termsShown();
    const QString license = termsOf ? termsOf->license : QString();
    const QString terms = termsOf ? termsOf->agreement.value_or(QString()) : QString();
    m_pending = std::move(pending);
    m_licenseID = termsOf ? termsOf->licenseID : QString();
    if (wasShown == termsShown() && license == m_license && terms == m_terms)
        return;
    m_license = license;
    m_terms = terms;
    emit changed();
}

ModelStepModel::Shown ModelStepModel::shown() const
{
    return {anyMissing(), downloadAllTitle(), downloadAllEnabled(), termsNoteShown(), builtInSelected(), ownKeySelected()};
}

void ModelStepModel::update()
{
    const Shown now = shown();
    if (now == m_shown)
        return;
    m_shown = now;
    emit changed();
}

} // namespace tavrik
