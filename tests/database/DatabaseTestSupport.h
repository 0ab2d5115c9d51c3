#pragma once

#include "common/DateForm.h"
#include "common/SecureBytes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <openssl/rand.h>

#include <stdexcept>

namespace tavrik::testing {

inline SecureBytes randomKey()
{
    SecureBytes key(32);
    if (RAND_bytes(key.data(), int(key.size())) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return key;
}

inline QByteArray sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// A moment in the stored form, e.g. utc("2024-03-04 09:00:00.125").
inline QDateTime utc(const char* storedText)
{
    auto moment = DateForm::fromStoredText(std::string_view(storedText));
    if (!moment)
        throw std::invalid_argument(storedText);
    return *moment;
}

} // namespace tavrik::testing
