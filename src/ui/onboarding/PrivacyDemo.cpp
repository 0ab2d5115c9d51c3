#include "ui/onboarding/PrivacyDemo.h"

#include "capture/Redactor.h"

#include <QStringList>

namespace tavrik {

PrivacyDemo::PrivacyDemo(QObject* parent)
    : QObject(parent)
    , m_sample(standardSample())
    , m_kept(Redactor::standard().redact(m_sample).text)
{
}

QString PrivacyDemo::standardSample()
{
    return QStringList{
        QStringLiteral("card 4242 4242 4242 4242"),
        QStringLiteral("key sk-Rw4bYc8JtEu1Gm5oNz0Vq3"),
        QStringLiteral("password: pebble7-quilt"),
        QStringLiteral("Lunch with Mira at 12:30"),
    }
        .join(u'\n');
}

} // namespace tavrik
