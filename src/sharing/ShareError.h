#pragma once

#include "common/UserFacingError.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace tavrik {

// The failure of a sharing action, with the sentence every window shows.
class ShareError : public std::exception, public UserFacingError {
public:
    explicit ShareError(QString message, bool limitReached = false, bool notConnected = false, bool forgetsAccount = false);

    static inline const QString kBlockedHost = QStringLiteral("Blocked a request to an unexpected host.");
    static inline const QString kConnectFirst = QStringLiteral("Connect your Tavrik account first.");
    static inline const QString kRecordingEmpty = QStringLiteral("The recording is empty.");
    static inline const QString kNoUploadAddress = QStringLiteral("The server did not return an upload address.");
    static inline const QString kUploadUnfinished = QStringLiteral("The upload did not finish. Try again.");
    static inline const QString kInvalidSlug = QStringLiteral("That library item is not valid.");
    static inline const QString kNotSetUp = QStringLiteral("Sharing is not set up on this computer.");
    static inline const QString kNotFound = QStringLiteral("Not found.");
    // "The library did not answer (302)."
    static QString noAnswer(int status);

    const QString& message() const { return m_message; }
    // The service answered 402: the library has no room.
    bool limitReached() const { return m_limitReached; }
    // No usable token, or the service answered 401.
    bool notConnected() const { return m_notConnected; }
    // The account must be forgotten on this computer before the failure is
    // reported: a 401 to an authorised request, or no token stored at all.
    bool forgetsAccount() const { return m_forgetsAccount; }

    const char* what() const noexcept override { return m_utf8.constData(); }
    QString sentence() const override { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_limitReached;
    bool m_notConnected;
    bool m_forgetsAccount;
};

// An answer of the service that does not read as the record it should be.
class ShareAnswerError : public std::exception, public UserFacingError {
public:
    explicit ShareAnswerError(std::string detail)
        : m_detail(std::move(detail))
    {
    }
    const char* what() const noexcept override { return m_detail.c_str(); }
    QString sentence() const override { return QStringLiteral("The library sent an answer this computer could not read."); }

private:
    std::string m_detail;
};

} // namespace tavrik
