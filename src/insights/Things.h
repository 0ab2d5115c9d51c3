#pragma once

#include <QSet>
#include <QString>

namespace tavrik::Things {

// Lower-case words that never name people or organizations.
inline const QSet<QString>& commonWords()
{
    static const QSet<QString> words{
        QStringLiteral("code"),     QStringLiteral("studio"),   QStringLiteral("browser"),   QStringLiteral("app"),
        QStringLiteral("apps"),     QStringLiteral("pro"),      QStringLiteral("ai"),        QStringLiteral("chat"),
        QStringLiteral("gpt"),      QStringLiteral("cloud"),    QStringLiteral("docs"),      QStringLiteral("drive"),
        QStringLiteral("store"),    QStringLiteral("music"),    QStringLiteral("mail"),      QStringLiteral("news"),
        QStringLiteral("desktop"),  QStringLiteral("online"),   QStringLiteral("web"),       QStringLiteral("search"),
        QStringLiteral("settings"), QStringLiteral("haberler"), QStringLiteral("haber"),     QStringLiteral("home"),
        QStringLiteral("team"),     QStringLiteral("teams"),    QStringLiteral("meet"),      QStringLiteral("zoom"),
        QStringLiteral("slack"),    QStringLiteral("notion"),   QStringLiteral("figma"),     QStringLiteral("github"),
        QStringLiteral("google"),   QStringLiteral("apple"),    QStringLiteral("microsoft"), QStringLiteral("claude"),
    };
    return words;
}

} // namespace tavrik::Things
