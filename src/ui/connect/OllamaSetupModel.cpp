#include "ui/connect/OllamaSetupModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "ui/connect/ModelPickerOptions.h"

#include <QPointer>

namespace tavrik {

OllamaSetupModel::OllamaSetupModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QVariantList OllamaSetupModel::modelOptions() const
{
    return modelPickerOptions(m_models, model());
}

QString OllamaSetupModel::model() const
{
    return m_services.model ? m_services.model() : QString();
}

void OllamaSetupModel::setModel(const QString& model)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.setModel || model == this->model())
        return;
    m_services.setModel(model);
    emit changed();
}

QString OllamaSetupModel::badge() const
{
    if (!m_checked)
        return QString();
    return m_models.isEmpty() ? kNotAnswering : countText(qint64(m_models.size()), QStringLiteral("model"), QStringLiteral("models"));
}

void OllamaSetupModel::check()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.models)
        return;
    QPointer<OllamaSetupModel> self(this);
    runInBackground(m_services.background, [self, services = m_services, generation = m_generation] {
        QStringList names;
        try {
            names = services.models();
        } catch (const std::exception&) {
            // Not answering, answering wrongly or not the user's own server:
            // all alike here.
        }
        if (services.setReachable)
            services.setReachable(!names.isEmpty());
        runOnMain(self, [self, names, generation] {
            if (self->m_generation != generation)
                return;
            self->m_models = names;
            self->m_checked = true;
            emit self->changed();
        });
    });
}

void OllamaSetupModel::reset()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ++m_generation;
    m_models.clear();
    m_checked = false;
    emit changed();
    check();
}

void OllamaSetupModel::refresh()
{
    emit changed();
}

} // namespace tavrik
