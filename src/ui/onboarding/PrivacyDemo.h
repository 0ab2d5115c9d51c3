#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The privacy step's demo: a sample with a card number, a key and a
// password, and what the application's own scrubber keeps of it. Scrubbed
// when made, so the step shows the rules as they are in this build.
class PrivacyDemo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sample READ sample CONSTANT)
    Q_PROPERTY(QString kept READ kept CONSTANT)
public:
    explicit PrivacyDemo(QObject* parent = nullptr);

    // Four lines; the key carries the prefix the scrubber's key rule knows.
    static QString standardSample();

    QString sample() const { return m_sample; }
    QString kept() const { return m_kept; }

private:
    QString m_sample;
    QString m_kept;
};

} // namespace tavrik
