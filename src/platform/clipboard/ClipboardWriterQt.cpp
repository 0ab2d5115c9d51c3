#include "platform/clipboard/ClipboardWriterQt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavrik {

void ClipboardWriterQt::write(std::unique_ptr<QMimeData> data)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
}

} // namespace tavrik
