#include "ui/connect/SqlConsoleModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/SqlConsole.h"
#include "database/StatisticsStore.h"
#include "ui/connect/ConnectErrors.h"

#include <QPointer>

namespace tavrik {

namespace {
constexpr int kUserInitiatedPriority = 0;
}

int SqlResultGrid::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_result.columns.isEmpty() ? 0 : 1 + int(m_result.rows.size());
}

int SqlResultGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_result.columns.size());
}

QVariant SqlResultGrid::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == HeaderRole)
        return index.row() == 0;
    if (role != Qt::DisplayRole)
        return {};
    if (index.row() == 0)
        return m_result.columns.at(index.column());
    const QStringList& row = m_result.rows.at(std::size_t(index.row() - 1));
    return index.column() < row.size() ? displayText(row.at(index.column())) : QString();
}

QHash<int, QByteArray> SqlResultGrid::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {HeaderRole, "header"}};
}

void SqlResultGrid::setResult(const QueryResult& result)
{
    beginResetModel();
    m_result = result;
    endResetModel();
}

QString SqlResultGrid::displayText(const QString& text)
{
    QString shown = graphemeCount(text) > kDisplayCut ? graphemePrefix(text, kDisplayCut) : text;
    for (QChar& c : shown)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return shown;
}

SqlConsoleModel::SqlConsoleModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_grid(new SqlResultGrid(this))
{
}

void SqlConsoleModel::setSql(const QString& sql)
{
    if (sql == m_sql)
        return;
    m_sql = sql;
    emit sqlChanged();
}

QString SqlConsoleModel::runText() const
{
    return m_running ? QStringLiteral("Running…") : QStringLiteral("Run");
}

QString SqlConsoleModel::countText() const
{
    if (!m_result)
        return {};
    return tavrik::countText(qint64(m_result->rows.size()), QStringLiteral("row"), QStringLiteral("rows")) + (m_result->truncated ? QStringLiteral(" (truncated)") : QString());
}

void SqlConsoleModel::run()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_running)
        return;
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    m_running = true;
    m_error.clear();
    emit changed();

    QPointer<SqlConsoleModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database = std::move(database), sql = m_sql] {
            std::optional<QueryResult> result;
            QString error;
            try {
                result = database->statistics().runReadOnlyQuery(sql, kRowLimit);
            } catch (const DatabaseError& failure) {
                error = SqlConsole::sentence(failure);
            } catch (...) {
                error = errorDescription(std::current_exception());
            }
            runOnMain(self, [this, result = std::move(result), error] {
                m_result = result;
                m_error = error;
                m_grid->setResult(result.value_or(QueryResult{}));
                m_running = false;
                emit changed();
            });
        },
        kUserInitiatedPriority);
}

void SqlConsoleModel::copyAsTSV()
{
    if (m_result && m_services.copy)
        m_services.copy(tsv(*m_result));
}

QString SqlConsoleModel::tsv(const QueryResult& result)
{
    QStringList lines{result.columns.join(u'\t')};
    for (const QStringList& row : result.rows)
        lines << row.join(u'\t');
    return lines.join(u'\n');
}

} // namespace tavrik
