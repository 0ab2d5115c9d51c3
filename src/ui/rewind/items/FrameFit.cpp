#include "ui/rewind/items/FrameFit.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavrik::rewind {

QRectF fittedRect(QSizeF area, QSizeF image)
{
    if (!(image.width() > 0 && image.height() > 0 && area.width() > 0 && area.height() > 0))
        return {};
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF size = image * scale;
    return QRectF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(), size.height());
}

QRectF mapNormalized(QRectF normalized, QRectF fitted)
{
    return QRectF(fitted.x() + normalized.x() * fitted.width(), fitted.y() + normalized.y() * fitted.height(),
                  normalized.width() * fitted.width(), normalized.height() * fitted.height());
}

namespace {

QRectF centred(QPointF centre, double width, double height)
{
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

} // namespace

QRectF matchBoxRect(QRectF mapped)
{
    return centred(mapped.center(), mapped.width() + 8, mapped.height() + 8);
}

QRectF lineBoxRect(QRectF mapped)
{
    return centred(mapped.center(), std::max(mapped.width() + 4, 6.0), std::max(mapped.height() + 4, 6.0));
}

std::optional<QUrl> firstWebLink(const QString& text)
{
    // Anything shaped like scheme://…, scheme:… of the usual kinds, or www.…
    static const QRegularExpression link(
        QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.-]*://|\b(?:mailto|javascript|data|file):|\bwww\.)[^\s<>"'`]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = link.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString found = match.captured();
    // Sentence punctuation after an address is not part of it.
    while (!found.isEmpty() && QStringLiteral(".,;:!?)]}").contains(found.back()))
        found.chop(1);
    if (found.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        found.prepend(QLatin1String("http://"));
    const QUrl url(found, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString lineToolTip(const QString& text)
{
    if (!firstWebLink(text))
        return text;
    return text + QStringLiteral("  ·  Ctrl-click to open");
}

} // namespace tavrik::rewind
