#include "platform/files/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace tavrik {

namespace {

// Entries appearing or going, and the folder itself going. No IN_MODIFY or
// IN_CLOSE_WRITE: writes into a file are not a change of the folder's list.
constexpr std::uint32_t kMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

class FolderWatchInotify final : public FolderWatch {
public:
    FolderWatchInotify(int fd, Changed changed)
        : m_fd(fd)
        , m_changed(std::move(changed))
        , m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { drain(); });
    }

    ~FolderWatchInotify() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    void drain()
    {
        // Events are only counted; the reader lists the folder itself.
        alignas(inotify_event) char buffer[16 * 1024];
        bool any = false;
        bool gone = false;
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            any = true;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_IGNORED)
                    gone = true;
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
        // The kernel dropped the watch with its folder: nothing more comes.
        if (gone)
            m_notifier.setEnabled(false);
        if (any && m_changed)
            m_changed();
    }

    int m_fd;
    Changed m_changed;
    QSocketNotifier m_notifier;
};

} // namespace

std::unique_ptr<FolderWatch> makeInotifyFolderWatch(const QString& folder, FolderWatch::Changed changed)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), kMask) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FolderWatchInotify>(fd, std::move(changed));
}

} // namespace tavrik
