#pragma once

#include "models/AnswerModelStatus.h"
#include "models/ModelBackend.h"
#include "ui/connect/CloudModelSetupModel.h"
#include "ui/connect/ModelPackageRowModel.h"
#include "ui/connect/OllamaSetupModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The answer model card: which back end writes every model text, and under
// the choice the section that sets it up. It owns nothing but the choice,
// read from the settings each time; picking writes the setting at once, and
// the application hands it on to the prompt entry.
//
// The cloud and server sections start afresh whenever their back end is
// chosen again (a typed key or a listed set goes), and check on entering.
// The owner calls refresh() when the settings change. Main thread only.
class ModelCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int backend READ backend WRITE setBackend NOTIFY changed)
    Q_PROPERTY(Section section READ section NOTIFY changed)
    Q_PROPERTY(QString systemNote READ systemNote CONSTANT)
    Q_PROPERTY(QString builtInNote READ builtInNote CONSTANT)
    Q_PROPERTY(QList<QObject*> chatRows READ chatRows CONSTANT)
    Q_PROPERTY(CloudModelSetupModel* cloud READ cloud CONSTANT)
    Q_PROPERTY(OllamaSetupModel* ollama READ ollama CONSTANT)
    // While the chosen back end cannot answer: which it is and why not.
    Q_PROPERTY(QString notReadyText READ notReadyText NOTIFY changed)
public:
    enum class Section { System, BuiltIn, Cloud, Ollama };
    Q_ENUM(Section)

    struct Services {
        AnswerModelStatus* answerModel = nullptr; // none: no readiness line
        std::function<ModelBackend()> backend;
        std::function<void(ModelBackend)> setBackend; // stores at once
        // Where model files come from: the mirror's host when one is set.
        std::function<QString()> downloadHost;
        QList<ModelPackage> catalogue = ModelPackage::catalogue();
        ModelPackageRowModel::Services rows;
        CloudModelSetupModel::Services cloud;
        OllamaSetupModel::Services ollama;
    };

    static inline const QString kTitle = QStringLiteral("Model");
    static inline const QString kSystemNote = QStringLiteral(
        "This computer has no system language model. Until you pick Tavrik's own model, Ollama or a cloud provider, summaries are "
        "extractive and Ask Tavrik is off.");

    explicit ModelCardModel(Services services, QObject* parent = nullptr);

    QString title() const { return kTitle; }
    // [{value, title}] in picker order; the system model only while chosen,
    // since this computer has none to offer.
    QVariantList items() const;
    // A ModelBackend as its number.
    int backend() const { return int(m_backend); }
    void setBackend(int backend);
    Section section() const;
    QString systemNote() const { return kSystemNote; }
    QString builtInNote() const { return m_builtInNote; }
    QList<QObject*> chatRows() const { return m_chatRows; }
    CloudModelSetupModel* cloud() const { return m_cloud; }
    OllamaSetupModel* ollama() const { return m_ollama; }
    QString notReadyText() const;

    void refresh();

signals:
    void changed();

private:
    void enterSection();

    Services m_services;
    ModelBackend m_backend = ModelBackend::builtIn;
    QString m_builtInNote;
    QList<QObject*> m_chatRows; // children
    CloudModelSetupModel* m_cloud; // child
    OllamaSetupModel* m_ollama; // child
};

} // namespace tavrik
