#include "speech/speakers/SpeakerDisplayName.h"

#include <optional>

namespace tavrik {

namespace {

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> decimal(QStringView text)
{
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QString speakerDisplayName(const QString& label, const QMap<QString, QString>& names)
{
    if (const auto name = names.constFind(label); name != names.constEnd() && !name->isEmpty())
        return *name;
    if (label == u"you")
        return QStringLiteral("You");
    if (label == u"others")
        return QStringLiteral("Others");
    static const QString prefix = QStringLiteral("others-");
    if (label.startsWith(prefix)) {
        if (const auto number = decimal(QStringView(label).mid(prefix.size())))
            return QStringLiteral("Speaker ") + QString::number(*number);
    }
    return label;
}

} // namespace tavrik
