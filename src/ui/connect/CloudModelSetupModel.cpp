#include "ui/connect/CloudModelSetupModel.h"

#include "common/MainThread.h"
#include "common/UserFacingError.h"
#include "ui/connect/ModelPickerOptions.h"

#include <QPointer>

#include <cstring>

namespace tavrik {

namespace {

// The typed key as bytes, trimmed, without a QByteArray copy left behind.
SecureBytes candidateKey(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    QByteArray utf8 = trimmed.toUtf8();
    SecureBytes bytes(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size()));
    std::memset(utf8.data(), 0, std::size_t(utf8.size()));
    return bytes;
}

QString errorSentence(const std::exception& error)
{
    if (const auto* sentence = dynamic_cast<const UserFacingError*>(&error))
        return sentence->sentence();
    return QString::fromUtf8(error.what());
}

} // namespace

CloudModelSetupModel::CloudModelSetupModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

CloudModelSetupModel::~CloudModelSetupModel()
{
    wipeKey();
}

void CloudModelSetupModel::reset(Provider provider)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ++m_generation;
    m_provider = provider;
    wipeKey();
    m_hasKey = false;
    m_checking = false;
    m_removing = false;
    m_models.clear();
    m_message.clear();
    emit keyChanged();
    emit changed();
    load();
}

QString CloudModelSetupModel::warningTitle() const
{
    // Without a key nothing is sent yet: say what saving one will do.
    const QString where = CloudModels::name(m_provider) + QStringLiteral(", not on this computer.");
    return m_hasKey ? QStringLiteral("Answers are written at ") + where
                    : QStringLiteral("Once a key is saved, answers are written at ") + where;
}

QString CloudModelSetupModel::warningMessage() const
{
    return QStringLiteral("Your question and the memories found for it, meeting transcripts to summarize, and a day's log for digests "
                          "and agents are sent there with your key. Capture, search and storage stay on this computer. ")
        + CloudModels::name(m_provider) + QStringLiteral("'s own terms apply to what it receives.");
}

QString CloudModelSetupModel::keyPlaceholder() const
{
    return CloudModels::name(m_provider) + QStringLiteral(" API key");
}

QString CloudModelSetupModel::keyHint() const
{
    if (m_hasKey)
        return QString();
    return m_provider == Provider::openai ? QStringLiteral("platform.openai.com \u2192 API keys \u2192 Create new secret key.")
                                          : QStringLiteral("console.anthropic.com \u2192 Settings \u2192 API keys \u2192 Create key.");
}

void CloudModelSetupModel::setKey(const QString& key)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (key == m_key)
        return;
    const bool couldCheck = canCheck();
    wipeKey();
    m_key = key;
    emit keyChanged();
    if (couldCheck != canCheck())
        emit changed();
}

QString CloudModelSetupModel::checkTitle() const
{
    return m_checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check and save");
}

QVariantList CloudModelSetupModel::modelOptions() const
{
    return modelPickerOptions(m_models, model());
}

QString CloudModelSetupModel::model() const
{
    return m_services.model ? m_services.model(m_provider) : QString();
}

void CloudModelSetupModel::setModel(const QString& model)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.setModel || model == this->model())
        return;
    m_services.setModel(m_provider, model);
    emit changed();
}

void CloudModelSetupModel::refresh()
{
    emit changed();
}

void CloudModelSetupModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool stored = m_services.isConfigured && m_services.isConfigured(m_provider);
    if (stored != m_hasKey) {
        m_hasKey = stored;
        emit changed();
    }
    if (m_hasKey)
        listWithStoredKey();
}

void CloudModelSetupModel::refreshModels()
{
    if (m_hasKey)
        listWithStoredKey();
}

void CloudModelSetupModel::listWithStoredKey()
{
    if (!m_services.apiKey || !m_services.listModels)
        return;
    QPointer<CloudModelSetupModel> self(this);
    background([self, services = m_services, provider = m_provider, generation = m_generation] {
        // A key the cache names but the keyring lost lists nothing.
        const std::optional<SecureBytes> key = services.apiKey(provider);
        if (!key)
            return;
        QStringList ids;
        try {
            ids = services.listModels(provider, *key);
        } catch (const std::exception&) {
            return; // the old list stays, without a word
        }
        runOnMain(self, [self, ids, generation] {
            if (self->m_generation != generation)
                return;
            self->m_models = ids;
            emit self->changed();
        });
    });
}

void CloudModelSetupModel::checkAndSave()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canCheck() || !m_services.listModels || !m_services.setKey)
        return;
    m_checking = true;
    m_message.clear();
    emit changed();
    QPointer<CloudModelSetupModel> self(this);
    background([self, services = m_services, provider = m_provider, generation = m_generation, candidate = candidateKey(m_key)] {
        std::optional<QStringList> ids;
        QString failure;
        try {
            ids = services.listModels(provider, candidate);
            services.setKey(candidate, provider);
        } catch (const std::exception& error) {
            failure = errorSentence(error);
        }
        runOnMain(self, [self, ids, failure, generation] {
            if (self->m_generation != generation)
                return;
            if (ids)
                self->m_models = *ids;
            if (failure.isEmpty()) {
                self->m_hasKey = true;
                self->wipeKey();
                emit self->keyChanged();
                self->m_message = QStringLiteral("The key works. ") + QString::number(ids->size()) + QStringLiteral(" models available.");
            } else {
                self->m_message = failure;
            }
            self->m_checking = false;
            emit self->changed();
        });
    });
}

void CloudModelSetupModel::removeKey()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_removing || !m_services.removeKey)
        return;
    m_removing = true;
    emit changed();
    QPointer<CloudModelSetupModel> self(this);
    background([self, services = m_services, provider = m_provider, generation = m_generation] {
        services.removeKey(provider);
        runOnMain(self, [self, services, provider, generation] {
            if (self->m_generation != generation)
                return;
            self->m_removing = false;
            // Read back: a keyring that kept the key still counts as saved.
            self->m_hasKey = services.isConfigured && services.isConfigured(provider);
            if (!self->m_hasKey)
                self->m_models.clear();
            self->m_message.clear();
            emit self->changed();
        });
    });
}

void CloudModelSetupModel::background(std::function<void()> work)
{
    runInBackground(m_services.background, std::move(work));
}

void CloudModelSetupModel::wipeKey()
{
    if (m_key.isEmpty())
        return;
    m_key.detach();
    m_key.fill(QChar(u'\0'));
    m_key.clear();
}

} // namespace tavrik
