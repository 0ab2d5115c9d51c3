#pragma once

#include "common/SecureBytes.h"
#include "models/CloudModels.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The set-up of one cloud provider under the answer model card: the user's
// key proved by listing the provider's models, kept in the keyring, removed
// on request, and the provider's model ids offered for the model setting.
//
// The typed key is held only until it is saved or the setup is left: it is
// wiped after a successful save, on reset() and when the model goes. It is
// never logged. Listing and the keyring wait, so they run in the background
// and come back on the main thread; when two lists overlap the last to end
// wins. Main thread only.
class CloudModelSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the answer model card")
    Q_PROPERTY(QString warningTitle READ warningTitle NOTIFY changed)
    Q_PROPERTY(QString warningMessage READ warningMessage NOTIFY changed)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder NOTIFY changed)
    Q_PROPERTY(QString keyHint READ keyHint NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool removing READ removing NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString checkTitle READ checkTitle NOTIFY changed)
    Q_PROPERTY(QStringList models READ models NOTIFY changed)
    Q_PROPERTY(QVariantList modelOptions READ modelOptions NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    using Provider = CloudModels::Provider;

    struct Services {
        std::function<bool(Provider)> isConfigured; // the cache, cheap
        // The rest may wait: called in the background.
        std::function<std::optional<SecureBytes>(Provider)> apiKey;
        std::function<QStringList(Provider, const SecureBytes&)> listModels; // throws
        std::function<void(const SecureBytes&, Provider)> setKey; // throws
        std::function<void(Provider)> removeKey; // refreshes the cache
        // The provider's model setting, stored at once.
        std::function<QString(Provider)> model;
        std::function<void(Provider, const QString&)> setModel;
        std::function<void(std::function<void()>)> background; // unset: the shared pool
    };

    explicit CloudModelSetupModel(Services services, QObject* parent = nullptr);
    ~CloudModelSetupModel() override;

    Provider provider() const { return m_provider; }
    // A fresh setup for `provider`: the typed key, the list and the outcome
    // go; then load().
    void reset(Provider provider);

    QString warningTitle() const;
    QString warningMessage() const;
    QString keyPlaceholder() const;
    // Where a key is made, while none is stored.
    QString keyHint() const;
    QString key() const { return m_key; }
    void setKey(const QString& key);
    bool hasKey() const { return m_hasKey; }
    bool checking() const { return m_checking; }
    bool removing() const { return m_removing; }
    bool canCheck() const { return !m_key.isEmpty() && !m_checking; }
    QString checkTitle() const;
    QStringList models() const { return m_models; }
    // The listed ids as picker options, the current setting in front when
    // the list lacks it.
    QVariantList modelOptions() const;
    QString model() const;
    void setModel(const QString& model);
    QString message() const { return m_message; }

    // hasKey from the cache; with a stored key, the list in the background.
    Q_INVOKABLE void load();
    Q_INVOKABLE void checkAndSave();
    Q_INVOKABLE void removeKey();
    Q_INVOKABLE void refreshModels();
    // The model setting may have changed elsewhere.
    void refresh();

signals:
    void changed();
    void keyChanged();

private:
    void background(std::function<void()> work);
    void listWithStoredKey();
    void wipeKey();

    Services m_services;
    Provider m_provider = Provider::anthropic;
    QString m_key;
    bool m_hasKey = false;
    bool m_checking = false;
    bool m_removing = false;
    QStringList m_models;
    QString m_message;
    // Results of a setup that was reset since are dropped.
    quint64 m_generation = 0;
};

} // namespace tavrik
