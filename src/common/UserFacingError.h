#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace tavrik {

// An error that carries the sentence the user is shown, so the place that
// handles it needs no table of error types. Mixed into the small error types
// of the subsystems beside their std::exception base; catch it as
// `const UserFacingError&` and show sentence().
class UserFacingError {
public:
    virtual ~UserFacingError() = default;
    virtual QString sentence() const = 0;
};

// The common case: an error that is nothing but its sentence. Subsystems
// derive their own names from it so a catch can still tell them apart.
class SentenceError : public std::exception, public UserFacingError {
public:
    explicit SentenceError(QString message)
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
