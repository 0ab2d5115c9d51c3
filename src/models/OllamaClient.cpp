#include "models/OllamaClient.h"

#include "common/Log.h"
#include "common/Text.h"
#include "platform/net/HttpExchange.h"
#include "models/TcpSocketTable.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace tavrik {

namespace {

using Json = nlohmann::json;

constexpr std::chrono::seconds kChatTimeout{60};
constexpr std::chrono::seconds kModelsTimeout{3};

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Runs on the open connection, before the request is written.
void requireOwnServer(const QString& procNetDir, std::uint16_t port, const HttpExchange::Connection& connection)
{
    const std::uint32_t ours = ::getuid();
    const QList<std::uint32_t> owners = TcpSocketTable::serverOwners(TcpSocketTable::read(procNetDir), std::uint16_t(connection.peerPort),
                                                                     std::uint16_t(connection.localPort));
    static const std::uint32_t firstLogin = TcpSocketTable::firstLoginUid();
    if (!owners.isEmpty() && std::all_of(owners.begin(), owners.end(), [ours](std::uint32_t uid) {
            return TcpSocketTable::isTrustedOwner(uid, ours, firstLogin);
        }))
        return;

    const QString where = QStringLiteral("127.0.0.1:") + QString::number(port);
    const QString message = owners.isEmpty()
        ? QStringLiteral("Tavrik sent nothing to the Ollama server at %1: it could not tell which user runs it.").arg(where)
        : QStringLiteral("Tavrik sent nothing to the Ollama server at %1: it is run by another user account. "
                         "Run Ollama under your own account to use it with Tavrik.")
              .arg(where);
    static std::once_flag logged;
    std::call_once(logged, [&] {
        qCWarning(lcModels, "Refused the local model server on port %u: owned by %s", unsigned(port),
                  owners.isEmpty() ? "an unknown user" : qUtf8Printable(QStringLiteral("uid %1").arg(owners.first())));
    });
    throw OllamaClient::Failure(message);
}

Json parseObject(const QByteArray& body)
{
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw OllamaClient::Failure();
    return parsed;
}

// A request to the server's `path`, checked to reach a server run by a trusted account
// before anything is written.
HttpExchange::Request serverRequest(const OllamaClient::Options& options, const char* path, std::chrono::seconds timeout)
{
    HttpExchange::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(options.port) + QLatin1String(path));
    request.protocols = "http";
    request.timeout = timeout;
    request.beforeSend = [procNetDir = options.procNetDir, port = options.port](const HttpExchange::Connection& connection) {
        requireOwnServer(procNetDir, port, connection);
    };
    return request;
}

// The reply's JSON object; anything but 200 with an object fails.
Json perform(const HttpExchange::Request& request)
{
    const HttpExchange::Response response = HttpExchange::perform(request);
    if (response.status != 200)
        throw OllamaClient::Failure();
    return parseObject(response.body);
}

} // namespace

OllamaClient::Failure::Failure()
    : SentenceError(QStringLiteral("The Ollama server's answer could not be used."))
{
}

OllamaClient::OllamaClient()
    : OllamaClient(Options{})
{
}

OllamaClient::OllamaClient(Options options)
    : m_options(std::move(options))
{
}

QString OllamaClient::chat(const QString& model, const QString& system, const QString& user, bool json) const
{
    Json body = Json::object();
    body["model"] = utf8(model);
    body["stream"] = false;
    body["messages"] = Json::array({
        {{"role", "system"}, {"content", utf8(system)}},
        {{"role", "user"}, {"content", utf8(user)}},
    });
    body["options"] = {{"temperature", 0.2}};
    if (json)
        body["format"] = "json";

    HttpExchange::Request request = serverRequest(m_options, "api/chat", kChatTimeout);
    request.method = "POST";
    request.headers.append("Content-Type: application/json");
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    const Json reply = perform(request);
    const auto message = reply.find("message");
    if (message == reply.end() || !message->is_object())
        throw Failure();
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        throw Failure();
    const std::string& text = content->get_ref<const std::string&>();
    return trimmedWhiteSpace(QString::fromUtf8(text.data(), qsizetype(text.size()))).toString();
}

QStringList OllamaClient::models() const
{
    // The list itself is not private, but a server of another user must not pass for the
    // user's own: it would then be chosen and sent prompts; the owner check runs here too.
    const Json reply = perform(serverRequest(m_options, "api/tags", kModelsTimeout));
    const auto list = reply.find("models");
    if (list == reply.end() || !list->is_array())
        throw Failure();
    QStringList names;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            throw Failure();
        const auto name = entry.find("name");
        if (name != entry.end() && name->is_string())
            names.append(QString::fromStdString(name->get<std::string>()));
    }
    return names;
}

} // namespace tavrik
