#include "ui/connect/SemanticSearchCardModel.h"

#include "common/CountText.h"
#include "database/Database.h"
#include "database/EmbeddingStore.h"

namespace tavrik {

SemanticSearchCardModel::SemanticSearchCardModel(Services services, const QList<ModelPackage>& catalogue,
                                                 const std::optional<ModelPackageRowModel::Services>& rowServices, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_installed(installed())
{
    if (!rowServices)
        return;
    for (const ModelPackage& package : catalogue) {
        if (package.kind == ModelPackage::Kind::embedding)
            m_rows << new ModelPackageRowModel(package, *rowServices, this);
    }
}

bool SemanticSearchCardModel::switchOn() const
{
    return m_services.semanticSearch.value() && installed();
}

void SemanticSearchCardModel::setSwitchOn(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!installed())
        return;
    m_services.semanticSearch.store(on);
    emit changed();
}

QString SemanticSearchCardModel::statusLine() const
{
    const bool wanted = m_services.semanticSearch.value();
    if (!installed()) {
        return wanted ? QStringLiteral("Download the model above to turn it on. Until then search matches words only.")
                      : QStringLiteral("Off. Download the model above, then turn it on. Until then search matches words only.");
    }
    if (!wanted)
        return QStringLiteral("Off. Search matches words only.");
    if (m_stats.total == 0)
        return QStringLiteral("Ready.");
    // Plain digits, no grouping.
    return QString::number(m_stats.embedded) + QStringLiteral(" of ") + QString::number(m_stats.total) + u' ' + countNoun(m_stats.total, QStringLiteral("memory"), QStringLiteral("memories")) + QStringLiteral(" indexed")
        + (m_stats.embedded < m_stats.total ? QStringLiteral("; the rest are being indexed in the background.") : QStringLiteral("."));
}

void SemanticSearchCardModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    const QString model = m_services.embeddingModel ? m_services.embeddingModel() : QString();
    if (model.isEmpty())
        return;
    runStoreWork(
        m_services, this,
        [database, model] {
            try {
                const auto [embedded, total] = database->embeddings().embeddingCounts(model);
                return Stats{embedded, total};
            } catch (const std::exception&) {
                return Stats{};
            }
        },
        [this](Stats stats) {
            if (stats == m_stats)
                return;
            m_stats = stats;
            emit changed();
        });
}

void SemanticSearchCardModel::noteModelsChanged()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool now = installed();
    if (now == m_installed)
        return;
    m_installed = now;
    emit changed();
    refresh();
}

void SemanticSearchCardModel::noteSettingsChanged()
{
    emit changed();
}

} // namespace tavrik
