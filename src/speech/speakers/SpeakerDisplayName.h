#pragma once

#include <QMap>
#include <QString>

namespace tavrik {

// The name shown for a transcript line's speaker label wherever lines are
// shown or exported: the meeting's own name for the label when it has a
// non-empty one, else "You", "Others" or "Speaker N" for "others-N"; any
// other label as it is.
QString speakerDisplayName(const QString& label, const QMap<QString, QString>& names);

} // namespace tavrik
