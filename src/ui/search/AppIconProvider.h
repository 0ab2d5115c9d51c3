#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

namespace tavrik {

// "image://appicon/<app id>": the app's icon from AppIconCache. A pixmap
// provider, so the engine asks it on the main thread, where the cache lives.
// An app without any icon gets a tile of its name's first letter on the
// app's tint, so a row never shows a hole.
class AppIconProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "appicon";
    AppIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QUrl source(const QString& bundleID);
    // The icon at `size`, as the provider draws it. Main thread only.
    static QPixmap pixmap(const QString& bundleID, QSize size);
};

} // namespace tavrik
