#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tavrik {

// A model picker's [{value, title}] options: the listed ids, with the current
// setting in front when the list lacks it, so the picker never loses it.
inline QVariantList modelPickerOptions(QStringList ids, const QString& current)
{
    if (!ids.contains(current))
        ids.prepend(current);
    QVariantList options;
    for (const QString& id : ids)
        options << QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("title"), id}};
    return options;
}

} // namespace tavrik
