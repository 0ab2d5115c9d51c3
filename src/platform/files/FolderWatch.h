#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tavrik {

// Watches one folder for its list of entries changing: an entry created,
// deleted, or moved in or out (a rename inside counts as both), and the folder
// itself moved or deleted, after which the watch tells no more. A file that
// merely grows or is rewritten in place wakes nothing, so a long download
// costs no wake-ups; a caller that needs a file to settle looks again later.
// Made and used on the main thread; `changed` runs there, once per batch of
// events, without saying which entry changed. Dropping the watch ends it.
class FolderWatch {
public:
    using Changed = std::function<void()>;
    virtual ~FolderWatch() = default;
};

// Nothing when the folder cannot be watched (missing, not a folder, no
// permission, the system's watch limit reached).
using FolderWatchFactory = std::function<std::unique_ptr<FolderWatch>(const QString& folder, FolderWatch::Changed changed)>;

// inotify, read through a socket notifier on the main thread's event loop.
std::unique_ptr<FolderWatch> makeInotifyFolderWatch(const QString& folder, FolderWatch::Changed changed);

} // namespace tavrik
