#pragma once

#include "database/RetentionStore.h"
#include "database/StorageStats.h"
#include "ui/settings/ReportCardServices.h"

#include <QLocale>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// What the "Storage" card shows: the sizes of the database, the pictures and
// the meeting audio, the number of memories and the oldest one; and the two
// deletions it hands to the retention manager, with the sentence about the
// last one. Main thread; measurements and deletions run off it.
class StorageUsageCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool measured READ measured NOTIFY usageChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY usageChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY usageChanged)
    Q_PROPERTY(QString result READ result NOTIFY resultChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY resultChanged)
public:
    // The retention manager's two deletions; blocking, any thread.
    struct Deletions {
        std::function<RetentionStore::DeletionResult(double hours, const QDateTime& now)> last;
        std::function<RetentionStore::DeletionResult()> everything;
    };
    struct Services : ReportCardServices {
        std::function<std::optional<Deletions>()> retention; // nothing while storage is closed
        std::function<QLocale()> locale; // QLocale() when empty
    };

    explicit StorageUsageCardModel(Services services, QObject* parent = nullptr);

    bool measured() const { return m_usage.has_value(); }
    const std::optional<StorageUsage>& usage() const { return m_usage; }
    // {label, value} per line above the total.
    QVariantList rows() const;
    QString totalText() const;
    // The sentence about the last deletion; a failed one's is a failure.
    QString result() const { return m_result; }
    bool failed() const { return m_failed; }
    // "Removed …" with what was written from the removed memories, when any.
    static QString resultSentence(const RetentionStore::DeletionResult& result);

    // Measures again; the figures stay as they are without a database.
    Q_INVOKABLE void refresh();
    // After the confirmation: the last hour, or everything.
    Q_INVOKABLE void deleteLastHour();
    Q_INVOKABLE void deleteEverything();

signals:
    void usageChanged();
    void resultChanged();

private:
    void runDeletion(std::function<RetentionStore::DeletionResult()> deletion);
    QLocale locale() const { return m_services.locale ? m_services.locale() : QLocale(); }

    Services m_services;
    std::optional<StorageUsage> m_usage;
    QString m_result;
    bool m_failed = false;
};

} // namespace tavrik
