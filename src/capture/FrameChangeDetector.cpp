#include "capture/FrameChangeDetector.h"

#include <charconv>
#include <cstring>

namespace tavrik {

namespace {

// The shortest text that reads back as the same number, always with a
// fraction or an exponent: 1.0, 0.0015, 1e-05.
QString numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eni") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace

QString FrameChangeDetector::Decision::text() const
{
    switch (m_kind) {
    case Kind::keep:
        return QStringLiteral("keep(dirtyFraction: ") + numberText(m_value) + u')';
    case Kind::dropTinyChange:
        return QStringLiteral("dropTinyChange(dirtyFraction: ") + numberText(m_value) + u')';
    case Kind::dropSimilar:
        return QStringLiteral("dropSimilar(changedFraction: ") + numberText(m_value) + u')';
    case Kind::dropIdle:
        return QStringLiteral("dropIdle");
    case Kind::dropIncomplete:
        return QStringLiteral("dropIncomplete");
    }
    return {};
}

} // namespace tavrik
