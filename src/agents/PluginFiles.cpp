#include "agents/PluginFiles.h"

#include "common/OpenSslHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavrik {
namespace {

using Sha256 = std::array<unsigned char, 32>;

// The part of a struct stat the digest and its cache read; a listing of
// thousands of entries stays small enough to sort and to allocate cheaply.
struct FileState {
    mode_t mode;
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileState(const struct stat& info)
        : mode(info.st_mode)
        , device(info.st_dev)
        , inode(info.st_ino)
        , size(info.st_size)
        , modified(info.st_mtim)
        , changed(info.st_ctim)
    {
    }
};

struct Entry {
    QByteArray path; // relative to the folder, "/" between names, as the file system spells it
    FileState state;
    QByteArray target; // of a link
};

// Every entry below `folder`, depth first, links not followed; nothing when a
// folder or a link cannot be read.
bool walk(const QByteArray& root, const QByteArray& relative, std::vector<Entry>& entries)
{
    const QByteArray path = relative.isEmpty() ? root : root + '/' + relative;
    DIR* directory = ::opendir(path.constData());
    if (!directory)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> owner(directory, ::closedir);
    std::vector<QByteArray> folders;
    while (const dirent* item = ::readdir(directory)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(::dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        Entry entry{relative.isEmpty() ? QByteArray(name) : relative + '/' + name, FileState(info), {}};
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(::dirfd(directory), name, target, sizeof target);
            if (length < 0)
                return false;
            entry.target = QByteArray(target, length);
        } else if (S_ISDIR(info.st_mode)) {
            folders.push_back(entry.path);
        }
        entries.push_back(std::move(entry));
    }
    return std::all_of(folders.begin(), folders.end(), [&](const QByteArray& folder) { return walk(root, folder, entries); });
}

std::optional<std::vector<Entry>> entriesOf(const QString& folder)
{
    std::vector<Entry> entries;
    if (!walk(QFile::encodeName(folder), {}, entries))
        return std::nullopt;
    // std::string_view's compare is inline; QByteArray's is an out-of-line call.
    const auto view = [](const Entry& entry) { return std::string_view(entry.path.constData(), std::size_t(entry.path.size())); };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return view(a) < view(b); });
    return entries;
}

bool inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

bool leadsOut(const Entry& link, const QString& folder)
{
    const QString target = QFile::decodeName(link.target);
    const QString linkFolder = QFileInfo(folder + u'/' + QFile::decodeName(link.path)).path();
    const QString lexical = QDir::cleanPath(QDir::isAbsolutePath(target) ? target : linkFolder + u'/' + target);
    if (!inside(lexical, QDir::cleanPath(folder)))
        return true;
    // A chain of links may still end outside.
    const QString resolved = QFileInfo(lexical).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !resolved.isEmpty() && !inside(resolved, canonicalFolder);
}

class Hasher {
public:
    Hasher()
        : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
    }
    void add(const void* data, std::size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    void add(const QByteArray& bytes) { add(bytes.constData(), std::size_t(bytes.size())); }
    Sha256 finish()
    {
        Sha256 digest{};
        EVP_DigestFinal_ex(m_context.get(), digest.data(), nullptr);
        return digest;
    }

private:
    openssl::DigestContext m_context;
};

// `opened`, when given, receives what the open file is, which can differ from
// an earlier lstat of the same path.
std::optional<Sha256> hashFile(const QByteArray& path, struct stat* opened = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (opened)
        *opened = info;
    Hasher hasher;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        hasher.add(buffer, std::size_t(n));
    }
    return hasher.finish();
}

// What a file's hash was when its size and times were these. Keyed by device
// and inode rather than path: the contents belong to the inode and a lookup
// needs no path built. A file replaced or rewritten misses unless device,
// inode, size and both times all match.
struct CachedFile {
    off_t size;
    timespec modified;
    timespec changed;
    Sha256 hash;

    bool matches(const FileState& state) const
    {
        return size == state.size && modified.tv_sec == state.modified.tv_sec && modified.tv_nsec == state.modified.tv_nsec
            && changed.tv_sec == state.changed.tv_sec && changed.tv_nsec == state.changed.tv_nsec;
    }
};

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept
    {
        return std::hash<std::uint64_t>{}(std::uint64_t(key.inode) ^ (std::uint64_t(key.device) * 0x9E3779B97F4A7C15ull));
    }
};

std::mutex cacheMutex;
std::unordered_map<FileKey, CachedFile, FileKeyHash> fileCache;
constexpr std::size_t kCacheLimit = 50'000;

// `relative` is joined to `root` only when the file has to be read.
std::optional<Sha256> cachedHash(const QByteArray& root, const QByteArray& relative, const FileState& state)
{
    const FileKey key{state.device, state.inode};
    {
        const std::lock_guard lock(cacheMutex);
        const auto found = fileCache.find(key);
        if (found != fileCache.end() && found->second.matches(state))
            return found->second.hash;
    }
    struct stat opened;
    const auto hash = hashFile(root + '/' + relative, &opened);
    if (!hash)
        return std::nullopt;
    // Replaced since it was listed: the hash is of another inode than the key.
    if (opened.st_dev != state.device || opened.st_ino != state.inode)
        return hash;
    const std::lock_guard lock(cacheMutex);
    if (fileCache.size() >= kCacheLimit)
        fileCache.clear();
    fileCache[key] = CachedFile{state.size, state.modified, state.changed, *hash};
    return hash;
}

// Each entry but agent.md: its path and a zero byte, its kind, for a file its
// execute bit and the SHA-256 of its contents, for a link its target and a
// zero byte. Paths hold no zero byte and the other parts have fixed sizes or
// end in one, so no two folders give the same sequence.
std::optional<QString> folderDigest(const Plugin& plugin, bool cached)
{
    const auto entries = entriesOf(plugin.folder);
    if (!entries)
        return std::nullopt;
    const QByteArray root = QFile::encodeName(plugin.folder);
    Hasher hasher;
    for (const Entry& entry : *entries) {
        if (entry.path == "agent.md")
            continue;
        hasher.add(entry.path);
        hasher.add("", 1);
        const mode_t mode = entry.state.mode;
        if (S_ISREG(mode)) {
            const auto hash = cached ? cachedHash(root, entry.path, entry.state) : hashFile(root + '/' + entry.path);
            if (!hash)
                return std::nullopt;
            hasher.add((mode & S_IXUSR) ? "fx" : "f-", 2);
            hasher.add(hash->data(), hash->size());
        } else if (S_ISLNK(mode)) {
            if (leadsOut(entry, plugin.folder))
                return std::nullopt;
            hasher.add("l", 1);
            hasher.add(entry.target);
            hasher.add("", 1);
        } else {
            hasher.add(S_ISDIR(mode) ? "d" : "o", 1);
        }
    }
    const Sha256 digest = hasher.finish();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

} // namespace

namespace pluginfiles {

std::optional<QString> linkLeadingOut(const QString& folder)
{
    const auto entries = entriesOf(folder);
    if (!entries)
        return std::nullopt;
    for (const Entry& entry : *entries) {
        if (S_ISLNK(entry.state.mode) && leadsOut(entry, folder))
            return QFile::decodeName(entry.path);
    }
    return std::nullopt;
}

std::optional<QString> programPathProblem(const Plugin& plugin)
{
    QString path = plugin.folder;
    for (const QStringView piece : QStringView(plugin.run).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + piece.toString();
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            char text[256];
            return QString::fromLocal8Bit(strerror_r(ELOOP, text, sizeof text));
        }
    }
    return std::nullopt;
}

} // namespace pluginfiles

namespace Plugins {

std::optional<QString> digest(const Plugin& plugin)
{
    return folderDigest(plugin, false);
}

std::optional<QString> cachedDigest(const Plugin& plugin)
{
    return folderDigest(plugin, true);
}

Approval approval(const Plugin& plugin, const PluginApprovals& approvals, bool cached)
{
    const auto approved = approvals.digest(plugin.slug);
    if (!approved)
        return Approval::notApproved;
    const auto current = cached ? cachedDigest(plugin) : digest(plugin);
    return current == approved ? Approval::approved : Approval::changed;
}

void approve(const Plugin& plugin, PluginApprovals& approvals)
{
    const QByteArray program = QFile::encodeName(plugin.programPath());
    struct stat info;
    if (!digest(plugin) || ::lstat(program.constData(), &info) != 0)
        throw PluginFailure(u"The plugin's files could not be read."_s);
    // Before the digest is taken, since the execute bit is part of it.
    if (S_ISREG(info.st_mode))
        ::chmod(program.constData(), 0755);
    const auto approved = digest(plugin);
    if (!approved)
        throw PluginFailure(u"The plugin's files could not be read."_s);
    approvals.set(plugin.slug, *approved);
}

void revoke(const QString& slug, PluginApprovals& approvals)
{
    approvals.remove(slug);
}

void moveToTrash(const Plugin& plugin, PluginApprovals& approvals)
{
    QFile folder(plugin.folder);
    if (!folder.moveToTrash())
        throw PluginFailure(folder.errorString());
    revoke(plugin.slug, approvals);
}

} // namespace Plugins
} // namespace tavrik
