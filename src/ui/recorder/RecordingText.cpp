#include "ui/recorder/RecordingText.h"

#include "common/ByteCountText.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdint>

namespace tavrik {

QString recordingDurationText(double seconds)
{
    // std::round rounds halves away from zero; the bound keeps the cast
    // defined, and a negative length (never recorded) has no sensible form.
    const double rounded = std::round(seconds);
    if (!std::isfinite(rounded) || rounded < 0 || rounded >= 9.2e18)
        return QStringLiteral("0:00");
    const auto whole = std::int64_t(rounded);
    const std::int64_t minutes = whole / 60;
    const std::int64_t rest = whole % 60;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
}

QString fileSizeText(const QString& path)
{
    const QFileInfo info(path);
    const qint64 bytes = info.exists() ? info.size() : 0;
    return byteCountText(bytes);
}

QString recordingCopyName(const QString& title)
{
    QString name = title.isEmpty() ? QStringLiteral("Tavrik recording") : title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".mp4");
}

QString recordingDeleteMessage(bool uploaded, const QString& host)
{
    if (!uploaded)
        return QStringLiteral("The video is removed from this computer.");
    return QStringLiteral("The video is removed from this computer and from ") + yourLibraryText(host) + QLatin1Char('.');
}

QString yourLibraryText(const QString& host)
{
    return host.isEmpty() ? QStringLiteral("your library") : QStringLiteral("your ") + host + QStringLiteral(" library");
}

} // namespace tavrik
