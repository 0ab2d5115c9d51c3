#pragma once

#include "models/ModelBackend.h"
#include "models/ModelPackage.h"
#include "models/ModelStore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

class ModelStepModel;

// One package row's trailing control on the model step: what its status in
// the store allows, and the row's detail with the package's size.
class ModelStepPackage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the model step")
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(Control control READ control NOTIFY changed)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    Q_PROPERTY(double received READ received NOTIFY changed)
    Q_PROPERTY(double total READ total NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport CONSTANT)
public:
    // Ready and Use are both an installed package: Use only on the built-in
    // row while another back end answers.
    enum class Control { Download, Progress, Checking, Ready, Use, Retry };
    Q_ENUM(Control)
    // What Download does besides downloading.
    enum class Extra { none, useBuiltIn, semanticSearch };

    ModelStepPackage(ModelStepModel& step, ModelPackage package, Extra extra, QString detail);

    const ModelPackage& package() const { return m_package; }
    QString detail() const { return m_detail; }
    Control control() const;
    bool installed() const;
    // Bytes so far and the total, never below 1, while downloading.
    double received() const;
    double total() const;
    QString failure() const;
    // The transport's own text behind the failure, for whoever looks into it.
    QString failureDetail() const;
    // A file got some other way (another computer, a USB stick) can be
    // imported, as in the settings.
    bool canImport() const;

    // Download runs the row's extra action first; Retry only downloads.
    Q_INVOKABLE void download();
    Q_INVOKABLE void retry();
    // Asks for the file and imports it; the extra action runs once a file
    // was chosen, as for Download.
    Q_INVOKABLE void importFile();
    Q_INVOKABLE void cancel();
    // "Use" on the built-in row.
    Q_INVOKABLE void use();

    // Compares with what the view was last told.
    void update();

signals:
    void changed();

private:
    Control controlFor(const ModelStore::Status& status) const;
    void runExtra();

    ModelStepModel& m_step;
    ModelPackage m_package;
    Extra m_extra;
    QString m_detail;
    ModelStore::Status m_shown;
    Control m_control = Control::Download;
};

// The model step of the first run: the three packages that run here (the
// chat, speech and embedding package of the catalogue), what is still
// missing, Download all, and the answer back end. It keeps nothing of its
// own: statuses come from the model store and the back end from the
// settings, so it follows downloads started anywhere and a choice made here
// is the settings window's.
//
// There is no system model on this platform, so the chat package is always
// offered and Download all moves a local back end to builtIn.
//
// Terms: a package with an agreement downloads from here only after the
// terms were agreed to (`termsShown`), asked once for Download all before any
// of its downloads start; Cancel starts and changes nothing.
//
// Main thread only; signals only on a real change.
class ModelStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding")
    Q_PROPERTY(tavrik::ModelStepPackage* chat READ chat CONSTANT)
    Q_PROPERTY(tavrik::ModelStepPackage* speech READ speech CONSTANT)
    Q_PROPERTY(tavrik::ModelStepPackage* embedding READ embedding CONSTANT)
    Q_PROPERTY(bool anyMissing READ anyMissing NOTIFY changed)
    Q_PROPERTY(QString downloadAllTitle READ downloadAllTitle NOTIFY changed)
    Q_PROPERTY(bool downloadAllEnabled READ downloadAllEnabled NOTIFY changed)
    Q_PROPERTY(bool termsNoteShown READ termsNoteShown NOTIFY changed)
    Q_PROPERTY(bool builtInSelected READ builtInSelected NOTIFY changed)
    Q_PROPERTY(bool ownKeySelected READ ownKeySelected NOTIFY changed)
    Q_PROPERTY(bool canSetUp READ canSetUp CONSTANT)
    // What the terms dialog reads.
    Q_PROPERTY(bool termsShown READ termsShown NOTIFY changed)
    Q_PROPERTY(bool canReadTerms READ canReadTerms CONSTANT)
    Q_PROPERTY(QString license READ license NOTIFY changed)
    Q_PROPERTY(QString terms READ terms NOTIFY changed)
public:
    struct Services {
        std::function<ModelStore::Status(const ModelPackage&)> status;
        std::function<void(const ModelPackage&)> download;
        std::function<void(const ModelPackage&)> cancel;
        // Asks for one file, showing the instruction inside the dialog;
        // nothing when cancelled. Unset, or no importFile: no import.
        std::function<std::optional<QString>(const QString& instruction)> chooseFile;
        std::function<void(const QString& path, const ModelPackage&)> importFile;
        std::function<ModelBackend()> modelBackend;
        std::function<void(ModelBackend)> setModelBackend;
        std::function<void(bool)> setSemanticSearch;
        // Asks for the Models page and opens the settings window; unset hides
        // Set up.
        std::function<void()> openModelSettings;
        // Opens the licences window on an entry.
        std::function<void(const QString& licenseID)> openLicense;
    };

    static inline const QString kTitle = QStringLiteral("The models on this computer");

    explicit ModelStepModel(Services services, QObject* parent = nullptr);

    ModelStepPackage* chat() { return &m_chat; }
    ModelStepPackage* speech() { return &m_speech; }
    ModelStepPackage* embedding() { return &m_embedding; }

    // The offered packages not installed, in order: chat, speech, embedding.
    QList<ModelPackage> missing() const;
    bool anyMissing() const { return !missing().isEmpty(); }
    // "Download all · 2.02 GB"
    QString downloadAllTitle() const;
    bool downloadAllEnabled() const;
    bool termsNoteShown() const;
    bool builtInSelected() const { return backend() == ModelBackend::builtIn; }
    bool ownKeySelected() const { return !isLocal(backend()); }
    bool canSetUp() const { return bool(m_services.openModelSettings); }
    bool termsShown() const { return bool(m_pending); }
    bool canReadTerms() const { return bool(m_services.openLicense); }
    QString license() const { return m_license; }
    QString terms() const { return m_terms; }

    Q_INVOKABLE void downloadAll();
    // A tap on the built-in row chooses it, downloaded or not.
    Q_INVOKABLE void selectBuiltIn();
    // Set up: the own-key back end, then the settings window's Models page.
    Q_INVOKABLE void setUp();
    Q_INVOKABLE void agreeTerms();
    Q_INVOKABLE void readTerms();
    Q_INVOKABLE void cancelTerms();

    // The size as the step shows it ("574 MB").
    static QString sizeText(std::int64_t bytes);

public slots:
    void statusesChanged();
    void settingsChanged();

signals:
    void changed();

private:
    friend class ModelStepPackage;

    struct Shown {
        bool anyMissing = false;
        QString downloadAllTitle;
        bool downloadAllEnabled = false;
        bool termsNoteShown = false;
        bool builtInSelected = false;
        bool ownKeySelected = false;
        bool operator==(const Shown&) const = default;
    };

    ModelStore::Status status(const ModelPackage& package) const;
    ModelBackend backend() const;
    void startDownload(const ModelPackage& package);
    void useBuiltIn();
    void setSemanticSearch();
    // Runs `action` at once, or after the terms of `termsOf` were agreed to.
    void afterTerms(const QList<ModelPackage>& packages, std::function<void()> action);
    void setPending(std::function<void()> pending, const ModelPackage* termsOf);
    Shown shown() const;
    void update();

    Services m_services;
    ModelStepPackage m_chat;
    ModelStepPackage m_speech;
    ModelStepPackage m_embedding;
    Shown m_shown;
    std::function<void()> m_pending;
    QString m_license;
    QString m_terms;
    QString m_licenseID;
};

} // namespace tavrik
