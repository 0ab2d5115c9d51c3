#include "api/LocalAPIConfig.h"

#include "common/Json.h"

#include <QDir>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr qint64 kMaxFileBytes = 4096;

struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Reads the file without following a link; with `trustedOnly` only a regular
// file of ours with mode 0600 is read.
std::optional<LocalAPIConfig> readConfig(const QString& dataFolder, bool trustedOnly)
{
    const QByteArray path = QFile::encodeName(LocalAPIConfig::path(dataFolder));
    FdCloser file{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return std::nullopt;
    if (trustedOnly && (info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600))
        return std::nullopt;
    SecureBytes bytes(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += std::size_t(n);
    }
    auto json = Json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!json || !json->is_object())
        return std::nullopt;
    const auto port = json->find("port");
    const auto token = json->find("token");
    if (port == json->end() || !port->is_number_integer() || token == json->end() || !token->is_string())
        return std::nullopt;
    std::string& text = token->get_ref<std::string&>();
    LocalAPIConfig config;
    config.port = int(port->get<std::int64_t>());
    config.token = SecureBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    OPENSSL_cleanse(text.data(), text.size());
    if (!LocalAPIConfig::isWellFormedToken(config.token))
        return std::nullopt;
    return config;
}

} // namespace

QString LocalAPIConfig::path(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("api.json"));
}

SecureBytes LocalAPIConfig::makeToken()
{
    SecureBytes raw(kTokenBytes);
    if (RAND_bytes(raw.data(), kTokenBytes) != 1)
        std::abort();
    static constexpr char kHex[] = "0123456789abcdef";
    SecureBytes token(kTokenBytes * 2);
    for (int i = 0; i < kTokenBytes; ++i) {
        token.data()[2 * i] = std::uint8_t(kHex[raw.data()[i] >> 4]);
        token.data()[2 * i + 1] = std::uint8_t(kHex[raw.data()[i] & 0x0f]);
    }
    return token;
}

bool LocalAPIConfig::isWellFormedToken(const SecureBytes& token)
{
    if (token.size() != kTokenBytes * 2)
        return false;
    for (const std::uint8_t c : token.span()) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

void LocalAPIConfig::write(const QString& dataFolder, int port, const SecureBytes& token)
{
    std::string text = "{\"port\":" + std::to_string(port) + ",\"token\":\"";
    text.append(reinterpret_cast<const char*>(token.data()), token.size());
    text += "\"}";
    SecureBytes content(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    OPENSSL_cleanse(text.data(), text.size());

    SecureBytes suffix(8);
    if (RAND_bytes(suffix.data(), int(suffix.size())) != 1)
        throw WriteError("api.json: no random name for the temporary file");
    QString name = QStringLiteral(".api.json.");
    for (const std::uint8_t b : suffix.span())
        name += QString::number(b, 16).rightJustified(2, u'0');
    const QByteArray tempPath = QFile::encodeName(QDir(dataFolder).filePath(name));
    const QByteArray finalPath = QFile::encodeName(path(dataFolder));

    FdCloser file{::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        throw WriteError(errnoText("api.json"));
    auto fail = [&](const char* what) {
        const std::string reason = errnoText(what);
        ::unlink(tempPath.constData());
        throw WriteError(reason);
    };
    // The umask cannot widen 0600, but a restrictive one could narrow it.
    if (::fchmod(file.fd, 0600) != 0)
        fail("api.json");
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(file.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("api.json");
        done += std::size_t(n);
    }
    if (::fsync(file.fd) != 0)
        fail("api.json");
    ::close(file.fd);
    file.fd = -1;
    if (::rename(tempPath.constData(), finalPath.constData()) != 0)
        fail("api.json");
}

std::optional<LocalAPIConfig> LocalAPIConfig::readTrusted(const QString& dataFolder)
{
    return readConfig(dataFolder, true);
}

void LocalAPIConfig::removeIfOwned(const QString& dataFolder, int port, const SecureBytes& token)
{
    const auto current = readConfig(dataFolder, false);
    if (!current || current->port != port || current->token.size() != token.size()
        || CRYPTO_memcmp(current->token.data(), token.data(), token.size()) != 0)
        return;
    ::unlink(QFile::encodeName(path(dataFolder)).constData());
}

} // namespace tavrik
