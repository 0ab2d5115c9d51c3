#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// A result snippet for a rich-text Text: its matched runs (between
// SearchHit::kMatchStart and kMatchEnd) on `background`, the markers gone,
// everything else HTML-escaped, since snippets are captured text. An unclosed
// run is shown plain without its start marker; an end marker before any start
// stays as an ordinary character.
QString highlightTerms(const QString& snippet, const QColor& background);

// `SearchText.highlightTerms(snippet, DS.highlight)` for the result rows
// and Rewind.
class SearchText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString highlightTerms(const QString& snippet, const QColor& background) const
    {
        return tavrik::highlightTerms(snippet, background);
    }
};

} // namespace tavrik
