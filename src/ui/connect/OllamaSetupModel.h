#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The set-up of a local Ollama server under the answer model card: a check
// of 127.0.0.1:11434 lists its models, tells the prompt entry whether the
// server can answer, and offers the names for the model setting. A server
// without models counts as not answering. Checks run in the background and
// may overlap; the last to end wins. Main thread only.
class OllamaSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the answer model card")
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QStringList models READ models NOTIFY changed)
    Q_PROPERTY(QVariantList modelOptions READ modelOptions NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool checked READ checked NOTIFY changed)
    Q_PROPERTY(bool answering READ answering NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
public:
    struct Services {
        std::function<QStringList()> models; // throws; waits, so in the background
        std::function<void(bool)> setReachable; // any thread
        std::function<QString()> model; // the setting, stored at once
        std::function<void(const QString&)> setModel;
        std::function<void(std::function<void()>)> background; // unset: the shared pool
    };

    static inline const QString kNote = QStringLiteral(
        "For bigger local models: install Ollama from ollama.com, run `ollama pull <model>`, and pick it here. Tavrik talks to "
        "127.0.0.1:11434 only; nothing leaves this computer.");
    static inline const QString kNotAnswering = QStringLiteral("Not answering on 127.0.0.1:11434");

    explicit OllamaSetupModel(Services services, QObject* parent = nullptr);

    QString note() const { return kNote; }
    QStringList models() const { return m_models; }
    QVariantList modelOptions() const;
    QString model() const;
    void setModel(const QString& model);
    bool checked() const { return m_checked; }
    bool answering() const { return !m_models.isEmpty(); }
    // Empty before the first check has ended.
    QString badge() const;

    Q_INVOKABLE void check();
    // A fresh setup: the list goes until the next check ends.
    void reset();
    void refresh();

signals:
    void changed();

private:
    Services m_services;
    QStringList m_models;
    bool m_checked = false;
    quint64 m_generation = 0;
};

} // namespace tavrik
