#pragma once

#include "common/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>

namespace tavrik {

// The user's local Ollama server: plain HTTP to 127.0.0.1 (port 11434), never anywhere else.
//
// Any local user can listen on that port, so before a request is written the client looks
// up, on the open connection, which user runs the server (TcpSocketTable) and refuses with
// a Failure when it is not ours: prompts carry memory text. There is no prompt to trust
// another user's server yet, so refusing is the answer; a refusal is logged once per process.
//
// chat() and models() block for up to their time-out (60 s, 3 s); call them off the main
// thread. Any thread, several at a time. Nothing is retried.
class OllamaClient {
public:
    // The server answered, but not in a usable way, or it is not the user's own server.
    class Failure : public SentenceError {
    public:
        Failure(); // the server's answer could not be used
        using SentenceError::SentenceError;
    };

    static constexpr std::uint16_t kPort = 11434;

    // Tests use another port and tables of their own; not a user setting.
    struct Options {
        std::uint16_t port = kPort;
        QString procNetDir = QStringLiteral("/proc/net");
    };

    OllamaClient();
    explicit OllamaClient(Options options);

    // The reply text, trimmed; it may be empty. With `json` the server is asked for JSON.
    // Throws Failure or HttpExchange::TransportError.
    QString chat(const QString& model, const QString& system, const QString& user, bool json) const;
    // The server's model names in its order. Throws like chat().
    QStringList models() const;

private:
    Options m_options;
};

} // namespace tavrik
