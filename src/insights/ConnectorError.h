#pragma once

#include "common/UserFacingError.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace tavrik {

// A send that cannot be made (unusable stored settings, a draft that cannot
// be formed); the message is what the user is shown.
class ConnectorError : public std::exception, public UserFacingError {
public:
    explicit ConnectorError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    QString sentence() const override { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tavrik
