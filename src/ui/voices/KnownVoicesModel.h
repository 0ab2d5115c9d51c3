#pragma once

#include "speech/speakers/VoiceProfile.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrik {

class Database;

// The known voices card of the settings window's meetings page: the voice
// profiles by name, each with how many namings taught it, and Forget. The
// application state hands in its database, which may be absent (no open
// store): then the list is empty and Forget only reloads. Reads and deletes
// are synchronous and short; main thread only.
class KnownVoicesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString forgetText READ forgetText CONSTANT)

public:
    using DatabaseSource = std::function<std::shared_ptr<Database>()>;

    enum Role { NameRole = Qt::UserRole + 1, DetailRole };

    static constexpr const char* kTitle = "Known voices";
    static constexpr const char* kExplanation =
        "Name a speaker once in the Meetings window (click the label) and Tavrik recognizes that voice in later meetings. "
        "Voice prints stay in the encrypted database on this computer.";
    static constexpr const char* kEmpty = "No voices yet.";
    static constexpr const char* kForget = "Forget";

    explicit KnownVoicesModel(DatabaseSource database, QObject* parent = nullptr);

    // "learned from 1 meeting", "learned from 3 meetings".
    static QString learnedFrom(std::int64_t meetings);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VoiceProfile>& voices() const { return m_voices; }
    bool empty() const { return m_voices.isEmpty(); }
    QString title() const { return QString::fromUtf8(kTitle); }
    QString explanation() const { return QString::fromUtf8(kExplanation); }
    QString emptyText() const { return QString::fromUtf8(kEmpty); }
    QString forgetText() const { return QString::fromUtf8(kForget); }

    // The view calls reload when it appears.
    Q_INVOKABLE void reload();
    // Deletes the row's profile (errors ignored), then reloads.
    Q_INVOKABLE void forget(int row);

signals:
    void emptyChanged();

private:
    DatabaseSource m_database;
    QList<VoiceProfile> m_voices;
};

} // namespace tavrik
