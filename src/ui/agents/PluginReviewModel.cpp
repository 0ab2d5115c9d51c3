#include "ui/agents/PluginReviewModel.h"

#include <QFile>

#include <utility>

namespace tavrik {

PluginReviewModel::PluginReviewModel(Done done, std::function<void(const QString& file)> reveal, bool canApprove, QObject* parent)
    : QObject(parent)
    , m_done(std::move(done))
    , m_reveal(std::move(reveal))
    , m_canApprove(canApprove)
{
}

QString PluginReviewModel::sourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const QByteArray head = file.read(kShownBytes);
    if (head.size() < qMin(size, kShownBytes))
        return {}; // a read error part-way
    // fromUtf8 turns each invalid sequence, a cut one at the end included,
    // into one U+FFFD, which is what the box should show.
    const QString text = QString::fromUtf8(head);
    if (text.contains(QChar(u'\0'))) {
        return QStringLiteral("This program is a compiled binary (") + QString::number(size)
            + QStringLiteral(" bytes); its source cannot be shown. Approve it only if you trust where it came from.");
    }
    return text;
}

void PluginReviewModel::show(const Plugin& plugin)
{
    m_plugin = plugin;
    m_source = sourceText(plugin.programPath());
    emit openChanged();
}

QString PluginReviewModel::title() const
{
    return m_plugin ? QStringLiteral("Review ") + m_plugin->name : QString();
}

QString PluginReviewModel::caption() const
{
    if (!m_plugin)
        return {};
    return m_plugin->run + QStringLiteral(" \u00b7 runs at most ") + QString::number(m_plugin->timeout) + QStringLiteral(" s");
}

void PluginReviewModel::approve()
{
    if (m_canApprove)
        finish(true);
}

void PluginReviewModel::cancel()
{
    finish(false);
}

void PluginReviewModel::revealProgram()
{
    if (m_plugin && m_reveal)
        m_reveal(m_plugin->programPath());
}

void PluginReviewModel::finish(bool approved)
{
    if (!m_plugin)
        return;
    const Plugin plugin = *std::exchange(m_plugin, std::nullopt);
    m_source.clear();
    emit openChanged();
    if (m_done)
        m_done(plugin, approved);
}

} // namespace tavrik
