#include "ui/search/SearchModelMenu.h"

#include "models/LocalModel.h"

#include <iterator>

namespace tavrik {

namespace {

struct BackendRow {
    ModelBackend backend;
    const char* title;
};
constexpr BackendRow kBackends[] = {
    {ModelBackend::apple, "System model"}, {ModelBackend::builtIn, "Tavrik model"}, {ModelBackend::anthropic, "Claude"},
    {ModelBackend::openai, "OpenAI"},      {ModelBackend::ollama, "Ollama"},
};

int rowOf(ModelBackend backend)
{
    for (int row = 0; row < int(std::size(kBackends)); ++row)
        if (kBackends[row].backend == backend)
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
    const BackendRow& row = kBackends[index.row()];
    switch (role) {
    case TitleRole:
        return QString::fromUtf8(row.title);
    case CurrentRole:
        return row.backend == m_current;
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
    return kBackends[row].backend;
}

QString ModelBackendsModel::titleOf(ModelBackend backend)
{
    const int row = rowOf(backend);
    return row < 0 ? QString() : QString::fromUtf8(kBackends[row].title);
}

void ModelBackendsModel::setCurrent(ModelBackend backend)
{
    if (backend == m_current)
        return;
    const int before = rowOf(m_current);
    m_current = backend;
    for (const int row : {before, rowOf(backend)})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CurrentRole});
}

SearchModelMenu::SearchModelMenu(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_backends.setCurrent(current());
}

bool SearchModelMenu::available() const
{
    return m_services.model && m_services.model->isAvailable();
}

ModelBackend SearchModelMenu::current() const
{
    return m_services.backend ? m_services.backend() : ModelBackend::builtIn;
}

void SearchModelMenu::choose(int index)
{
    if (index < 0 || index >= m_backends.rowCount() || !m_services.setBackend)
        return;
    const ModelBackend chosen = ModelBackendsModel::backendAt(index);
    if (chosen == current())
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
    m_backends.setCurrent(current());
    emit changed();
}

} // namespace tavrik
