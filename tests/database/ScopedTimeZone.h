#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tavrik::test {

// Sets the process's time zone (TZ, then tzset so the C library's localtime,
// which SQLite's 'localtime' uses, follows) and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* ianaId)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", ianaId);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace tavrik::test
