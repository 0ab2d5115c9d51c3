#pragma once

#include "ui/search/FrameImageProvider.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace tavrik {

// The picture addresses of the preview pane's views, for QML
// (`PreviewImages.frame(segmentID, time)`, `.thumbnail(url)`, `.icon(url, color)`,
// `.appIcon(bundleID)`),
// and the providers that answer them.
class PreviewImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Adds the "frame", "thumbnail" and "appicon" providers to an engine.
    static void install(QQmlEngine& engine, FrameImageProvider::ReaderSource readers);

    Q_INVOKABLE QUrl frame(qint64 segmentID, double time) const;
    Q_INVOKABLE QUrl thumbnail(const QUrl& file) const;
    Q_INVOKABLE QUrl icon(const QUrl& file, const QColor& color) const;
    Q_INVOKABLE QUrl appIcon(const QString& bundleID) const;
};

} // namespace tavrik
