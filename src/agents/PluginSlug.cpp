#include "agents/Plugins.h"

namespace tavrik::Plugins {

bool isValidSlug(QStringView name)
{
    if (name.isEmpty() || name.size() > 64 || name.front() == u'-')
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<QString> destinationSlug(QStringView sendTo)
{
    constexpr QLatin1StringView kPrefix("plugin:");
    if (!sendTo.startsWith(kPrefix))
        return std::nullopt;
    const QStringView slug = sendTo.sliced(kPrefix.size());
    return isValidSlug(slug) ? std::optional(slug.toString()) : std::nullopt;
}

} // namespace tavrik::Plugins
