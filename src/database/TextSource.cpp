#include "database/TextSource.h"

namespace tavrik {

QString rawValue(TextSource source)
{
    switch (source) {
    case TextSource::accessibility:
        return QStringLiteral("ax");
    case TextSource::ocr:
        return QStringLiteral("ocr");
    case TextSource::clipboard:
        return QStringLiteral("clipboard");
    }
    return QStringLiteral("ocr");
}

std::optional<TextSource> textSourceFromRaw(QStringView raw)
{
    if (raw == u"ax")
        return TextSource::accessibility;
    if (raw == u"ocr")
        return TextSource::ocr;
    if (raw == u"clipboard")
        return TextSource::clipboard;
    return std::nullopt;
}

} // namespace tavrik
