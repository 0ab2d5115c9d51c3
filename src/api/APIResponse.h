#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace tavrik {

// One reply of the local API. Every reply closes its connection.
struct APIResponse {
    static inline const QString kJsonContentType = QStringLiteral("application/json; charset=utf-8");

    int status = 200;
    QByteArray body;
    QString contentType = kJsonContentType;

    // Compact JSON, keys sorted at every level, "/" written as "\/". A value
    // that cannot be written gives the body "{}" with the status asked for.
    static APIResponse json(const nlohmann::json& object, int status = 200);
    // The same, letting go of the tree once it is written, so a large reply
    // is never held as tree, text and bytes at once.
    static APIResponse json(nlohmann::json&& object, int status = 200);
    // {"error": message}
    static APIResponse error(const QString& message, int status);

    static QString reasonPhrase(int status);
    // Status line, Content-Type, Content-Length, "Connection: close",
    // "Cache-Control: no-store", blank line, body. No other header.
    QByteArray httpData() const;
    // httpData() without the body, for writing a large body without a copy.
    QByteArray httpHead() const;
};

} // namespace tavrik
