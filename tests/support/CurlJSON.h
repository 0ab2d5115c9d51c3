#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <utility>

namespace tavrik::test {

// One request to the local API with curl, as a client would send it: the
// status and the parsed body (discarded JSON when the body is not JSON).
// `url` carries any query items already percent-encoded; a null `body` sends
// none.
inline std::pair<int, nlohmann::json> curlJSON(const QString& curl, const QString& method, const QString& url, const QString& token,
                                               const QByteArray& body = {})
{
    QStringList arguments{QStringLiteral("-s"),
                          QStringLiteral("-w"),
                          QStringLiteral("\n%{http_code}"),
                          QStringLiteral("-H"),
                          QStringLiteral("Authorization: Bearer ") + token,
                          QStringLiteral("-X"),
                          method};
    if (!body.isNull())
        arguments << QStringLiteral("--data-binary") << QString::fromUtf8(body);
    arguments << url;
    QProcess process;
    process.start(curl, arguments);
    if (!process.waitForFinished(10'000))
        return {0, nlohmann::json::value_t::discarded};
    const QByteArray out = process.readAllStandardOutput();
    const qsizetype split = out.lastIndexOf('\n');
    return {out.mid(split + 1).toInt(), nlohmann::json::parse(out.left(split).toStdString(), nullptr, false)};
}

} // namespace tavrik::test
