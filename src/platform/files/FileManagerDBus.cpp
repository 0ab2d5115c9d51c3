#include "platform/files/FileManagerDBus.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavrik {

namespace {

constexpr int kCallTimeoutMs = 5000;

} // namespace

FileManagerDBus::FileManagerDBus(QDBusConnection bus, bool openFolderFallback)
    : m_bus(std::move(bus))
    , m_openFolderFallback(openFolderFallback)
{
}

bool FileManagerDBus::reveal(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (m_bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    if (!m_openFolderFallback)
        return false;
    // An argument list, never a shell line: the path is data.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(absolute).absolutePath()});
}

} // namespace tavrik
