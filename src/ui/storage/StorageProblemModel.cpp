#include "ui/storage/StorageProblemModel.h"

#include <utility>

namespace tavrik {

StorageProblemModel::StorageProblemModel(Actions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

void StorageProblemModel::setState(std::optional<StorageRecovery::Problem> problem, std::optional<QString> error)
{
    if (problem == m_problem && error == m_error)
        return;
    m_problem = problem;
    m_error = std::move(error);
    emit changed();
}

QString StorageProblemModel::title() const
{
    return QString::fromUtf8(m_problem == StorageRecovery::Problem::keyMissing ? kTitleKeyMissing : kTitleOther);
}

QString StorageProblemModel::noticeMessage() const
{
    if (!m_problem)
        return {};
    return QString::fromUtf8(*m_problem == StorageRecovery::Problem::keyMissing ? kMessageKeyMissing : kMessageKeyMismatch);
}

std::optional<QString> StorageProblemModel::errorNotice() const
{
    if (m_problem || !m_error)
        return std::nullopt;
    return m_error;
}

QVariantMap StorageProblemModel::texts()
{
    static const QVariantMap texts = [] {
        QVariantMap map;
        const std::pair<const char*, const char*> entries[] = {
            {"noticeTitle", kNoticeTitle},     {"groupLabel", kGroupLabel},         {"quitRowTitle", kQuitRowTitle},
            {"quitRowDetail", kQuitRowDetail}, {"freshRowTitle", kFreshRowTitle},   {"freshRowDetail", kFreshRowDetail},
            {"backupHint", kBackupHint},       {"quitButton", kQuitButton},         {"startFreshButton", kStartFreshButton},
            {"confirmTitle", kConfirmTitle},   {"confirmMessage", kConfirmMessage}, {"confirmAction", kConfirmAction},
        };
        for (const auto& [key, text] : entries)
            map.insert(QString::fromLatin1(key), QString::fromUtf8(text));
        return map;
    }();
    return texts;
}

void StorageProblemModel::requestStartFresh()
{
    setConfirm(true);
}

void StorageProblemModel::confirmStartFresh()
{
    if (!m_confirm)
        return;
    setConfirm(false);
    if (m_actions.startFresh)
        m_actions.startFresh();
}

void StorageProblemModel::cancelStartFresh()
{
    setConfirm(false);
}

void StorageProblemModel::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

void StorageProblemModel::setConfirm(bool confirm)
{
    if (m_confirm == confirm)
        return;
    m_confirm = confirm;
    emit confirmChanged(confirm);
}

} // namespace tavrik
