#include "platform/files/FileManagerDBus.h"

#include "common/Log.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tavrik {

namespace {

constexpr int kCallTimeoutMs = 5000;

// The exit status of a child, told by the thread that reaps it.
struct ChildExit {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
};

// Starts xdg-open on the folder (an argument list, never a shell line: the
// path is data) and waits at most `wait` for its answer. A child still
// running then is reaped by its own thread whenever it ends.
bool openWithXdgOpen(const QString& folder, std::chrono::milliseconds wait)
{
    const QByteArray program = QByteArrayLiteral("xdg-open");
    const QByteArray argument = QFile::encodeName(folder);
    char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        qCWarning(lcApp, "xdg-open could not be started: %s", std::strerror(failed));
        return false;
    }
    auto exit = std::make_shared<ChildExit>();
    std::thread([pid, exit] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(exit->mutex);
        exit->status = status;
        exit->ended.notify_all();
    }).detach();
    std::unique_lock lock(exit->mutex);
    if (!exit->ended.wait_for(lock, wait, [&exit] { return exit->status.has_value(); }))
        return true;
    const int status = *exit->status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    qCWarning(lcApp, "xdg-open did not open the folder (status %d)", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
}

} // namespace

FileManagerDBus::FileManagerDBus(QDBusConnection bus, bool openFolderFallback, std::chrono::milliseconds handOverWait)
    : m_bus(std::move(bus))
    , m_openFolderFallback(openFolderFallback)
    , m_handOverWait(handOverWait)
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
    return openWithXdgOpen(QFileInfo(absolute).absolutePath(), m_handOverWait);
}

} // namespace tavrik
