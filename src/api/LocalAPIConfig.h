#pragma once

#include "common/SecureBytes.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tavrik {

// The content of api.json in the data folder: the port the local API listens
// on and its bearer token. Clients (the CLI, the MCP server, plugins) read it
// to reach the API; the file is the only place the token is written down.
//
// Safety: the file is written through a temporary file created with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600 in the same folder, then renamed, so
// no reader ever sees a partial file and no other user can read the token. A
// leftover file is trusted (its token reused) only when it is a regular file
// we own with mode 0600; anything else could have been planted or read.
struct LocalAPIConfig {
    static constexpr int kTokenBytes = 32;

    int port = 0;
    SecureBytes token; // 64 lower-case hexadecimal ASCII characters

    class WriteError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // 32 random bytes written as lower-case hex. Aborts when the system's
    // random generator fails: a guessable token is worse than no API.
    static SecureBytes makeToken();
    static bool isWellFormedToken(const SecureBytes& token);

    // {"port":…,"token":"…"} compact, atomically replacing any old file.
    // Throws WriteError with the file system's reason.
    static void write(const QString& dataFolder, int port, const SecureBytes& token);
    // The leftover file's content, only when it is trusted (above) and holds a
    // well-formed token and an integer port.
    static std::optional<LocalAPIConfig> readTrusted(const QString& dataFolder);
    // Removes api.json only when it still holds this port and token, so the
    // file a newer server wrote (token renewal) survives an older one's stop.
    static void removeIfOwned(const QString& dataFolder, int port, const SecureBytes& token);
    static QString path(const QString& dataFolder);
};

} // namespace tavrik
