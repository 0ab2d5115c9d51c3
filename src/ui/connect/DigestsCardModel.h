#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Records.h"
#include "ui/connect/SettingHooks.h"
#include "ui/connect/StoreCardServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrik {

class LocalModel;

// The "Daily digest" card of the Memory settings: the morning digest's
// switch, a digest of yesterday or of today so far on demand, the writer a
// digest gets, and the 14 newest digests with at most one opened.
//
// Main thread. The list is read and digests are written off it; every read
// lands, so the one that finishes last decides the list.
class DigestsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool dailyDigest READ dailyDigest WRITE setDailyDigest NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList digests READ digests NOTIFY digestsChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY generatingChanged)
    Q_PROPERTY(QString status READ status NOTIFY generatingChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY badgeChanged)
public:
    static constexpr std::int64_t kShown = 14;
    static inline const QString kNothingRecorded = QStringLiteral("Nothing recorded that day.");

    // Writes and stores the digest of the calendar day holding the moment,
    // blocking; nothing when the day has nothing recorded or another digest
    // is being written. Called off the main thread.
    using DigestWriter = std::function<std::optional<DigestRecord>(const QDateTime& moment)>;

    struct Services : StoreCardServices {
        Clock* clock = &Clock::system();
        std::function<Calendar()> calendar; // Calendar::current() when empty
        SettingHooks dailyDigest;
        // The scheduler's writer of the moment; empty while there is none,
        // and then the buttons do nothing.
        std::function<DigestWriter()> writer;
        // Who would write a digest now; the badge hides without it.
        const LocalModel* model = nullptr;
    };

    explicit DigestsCardModel(Services services, QObject* parent = nullptr);

    bool dailyDigest() const;
    void setDailyDigest(bool on);
    // {id, dayTitle, headline, summary, highlights (one text per non-empty
    // line), expanded} per digest, newest day first.
    QVariantList digests() const;
    const QList<DigestRecord>& records() const { return m_digests; }
    std::optional<std::int64_t> expanded() const { return m_expanded; }
    bool generating() const { return m_generating; }
    QString status() const { return m_status; }
    // "On-device model" for a model that runs here and can answer, the
    // model's name for an answering cloud model, else the extractive writer.
    QString badge() const;

    Q_INVOKABLE void load();
    // 1: yesterday, 0: today so far.
    Q_INVOKABLE void write(int daysBack);
    Q_INVOKABLE void toggleRow(qint64 id);

public slots:
    // The setting or the model choice changed elsewhere.
    void noteSettingsChanged();

signals:
    void settingsChanged();
    void digestsChanged();
    void generatingChanged();
    void badgeChanged();

private:
    Calendar calendar() const { return m_services.calendar ? m_services.calendar() : Calendar::current(); }

    Services m_services;
    QList<DigestRecord> m_digests;
    std::optional<std::int64_t> m_expanded;
    bool m_generating = false;
    QString m_status;
};

} // namespace tavrik
