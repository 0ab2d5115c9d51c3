#include "ui/search/SearchModelMenu.h"

#include "models/LocalModel.h"

#include <iterator>

namespace tavrik {

namespace {

constexpr ModelBackend kBackends[] = {ModelBackend::apple, ModelBackend::builtIn, ModelBackend::anthropic, ModelBackend::openai,
                                      ModelBackend::ollama};

int rowOf(ModelBackend backend)
{
    for (int row = 0; row < int(std::size(kBackends)); ++row)
        if (kBackends[row] == backend)
            return row;
    return -1;
}

} // namespace

int ModelBackendsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(kBackends));
}

QVariant ModelBackendsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ModelBackend backend = kBackends[index.row()];
    switch (role) {
    case TitleRole:
        return backend == m_current && !m_currentTitle.isEmpty() ? m_currentTitle : backendTitle(backend);
    case CurrentRole:
        return backend == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> ModelBackendsModel::roleNames() const
{
    return {{TitleRole, "title"}, {CurrentRole, "current"}};
}

ModelBackend ModelBackendsModel::backendAt(int row)
{
    return kBackends[row];
}

QString ModelBackendsModel::titleOf(ModelBackend backend)
{
    return backendTitle(backend);
}

void ModelBackendsModel::setCurrent(ModelBackend backend, const QString& currentTitle)
{
    if (backend == m_current && currentTitle == m_currentTitle)
        return;
    const int before = rowOf(m_current);
    const bool moved = backend != m_current;
    m_current = backend;
    m_currentTitle = currentTitle;
    const int after = rowOf(backend);
    if (moved && before >= 0)
        emit dataChanged(index(before), index(before), {TitleRole, CurrentRole});
    if (after >= 0)
        emit dataChanged(index(after), index(after), {TitleRole, CurrentRole});
}

SearchModelMenu::SearchModelMenu(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_status = m_services.status;
    if (!m_status)
        m_status = new AnswerModelStatus({m_services.backend, m_services.model}, this);
    connect(m_status, &AnswerModelStatus::changed, this, &SearchModelMenu::statusChanged);
    m_backends.setCurrent(m_status->backend(), m_status->summary());
}

QString SearchModelMenu::unavailableText() const
{
    // The menu beside it names the model and why it cannot answer.
    return available() ? QString() : AnswerModelStatus::kNoAnswers;
}

void SearchModelMenu::choose(int index)
{
    if (index < 0 || index >= m_backends.rowCount() || !m_services.setBackend)
        return;
    const ModelBackend chosen = ModelBackendsModel::backendAt(index);
    if (chosen == m_status->backend())
        return;
    m_services.setBackend(chosen);
    refresh();
}

void SearchModelMenu::openSettings()
{
    if (m_services.openSettings)
        m_services.openSettings();
}

void SearchModelMenu::refresh()
{
    // Announces through statusChanged() when the status moved.
    m_status->refresh();
}

void SearchModelMenu::statusChanged()
{
    m_backends.setCurrent(m_status->backend(), m_status->summary());
    emit changed();
}

} // namespace tavrik
