#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavrik::rewind {

// The frame picture fitted into its area without cropping (enlarged when
// smaller); empty at the origin when either size has no area.
QRectF fittedRect(QSizeF area, QSizeF image);

// A rectangle normalised to the picture (fractions of its width and height,
// origin top-left, y down) placed on the fitted picture.
QRectF mapNormalized(QRectF normalized, QRectF fitted);

// A match box: the mapped match with 4 points of margin on every side.
QRectF matchBoxRect(QRectF mapped);
// A text-line box: 2 points of margin, never smaller than 6 x 6, same centre.
QRectF lineBoxRect(QRectF mapped);

// The first web address in a line of screen text. Only http and https are
// offered: a first link of any other kind (file:, ftp:, mailto:, javascript:)
// means the line has none. A bare "www." address reads as http.
std::optional<QUrl> firstWebLink(const QString& text);

// The tooltip of a text line: its text, and the way to open its link.
QString lineToolTip(const QString& text);

} // namespace tavrik::rewind
