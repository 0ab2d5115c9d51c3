#pragma once

#include "models/ModelPackage.h"
#include "models/ModelStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// One downloadable model as its row shows it: what it is, how big, its
// licence, and the controls its status in the model store allows. The row
// keeps nothing of the download itself: the store owns it, so it goes on
// after the row is gone and every row of the same package follows it.
//
// Terms: a package with an agreement asks for it before every download or
// import (`termsShown`); only agreeTerms() lets the action go ahead.
//
// Main thread only; `changed` follows only a real change of what is shown.
class ModelPackageRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the model cards")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(QString license READ license CONSTANT)
    Q_PROPERTY(bool canOpenLicense READ canOpenLicense CONSTANT)
    Q_PROPERTY(bool canReadTerms READ canOpenLicense CONSTANT) // the terms dialog's name for it
    Q_PROPERTY(bool canImport READ canImport CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY changed)
    Q_PROPERTY(QString removeFailure READ removeFailure NOTIFY changed)
    Q_PROPERTY(bool termsShown READ termsShown NOTIFY changed)
    // Download and Import run only with a models folder, which the store
    // gets once storage is open; otherwise the reason is shown beside them.
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY changed)
    Q_PROPERTY(QString terms READ terms CONSTANT)
public:
    enum class State { NotInstalled, Downloading, Verifying, Installed, Failed };
    Q_ENUM(State)

    struct Services {
        ModelStore* store = nullptr; // outlives the row
        // Opens the licences window on an entry; unset: the licence name is
        // shown without a way to open it.
        std::function<void(const QString& licenseID)> openLicense;
        // Asks for one file with `message` shown; nothing when cancelled.
        // Unset: no import.
        std::function<std::optional<QString>(const QString& message)> chooseFile;
    };

    static inline const QString kInstallFailedTitle = QStringLiteral("The model could not be installed.");
    static inline const QString kRemoveFailedTitle = QStringLiteral("The model could not be removed.");
    static inline const QString kStorageClosed =
        QStringLiteral("Tavrik's storage is not open, so no model can be downloaded or imported.");

    ModelPackageRowModel(ModelPackage package, Services services, QObject* parent = nullptr);

    const ModelPackage& package() const { return m_package; }
    QString title() const { return m_package.title; }
    QString detail() const { return m_package.detail; }
    // "333.6 MB ·"
    QString sizeText() const;
    QString license() const { return m_package.license; }
    bool canOpenLicense() const { return bool(m_services.openLicense); }
    bool canImport() const { return bool(m_services.chooseFile); }
    QString terms() const { return m_package.agreement.value_or(QString()); }

    State state() const;
    // received / total, with a total below 1 read as 1.
    double progress() const;
    // "12.3 MB of 333.6 MB" while downloading.
    QString progressText() const;
    QString failure() const;
    // The transport's own text behind the failure ("Could not resolve host: …").
    QString failureDetail() const;
    QString removeFailure() const { return m_removeFailure; }
    bool termsShown() const { return m_pending != Pending::none; }
    bool canStart() const { return m_ready; }
    // Empty while Download and Import can run.
    QString unavailableReason() const { return m_ready ? QString() : kStorageClosed; }

    // What the file chooser says.
    QString importMessage() const;

    Q_INVOKABLE void download();
    Q_INVOKABLE void importFile();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void openLicense();
    Q_INVOKABLE void agreeTerms();
    Q_INVOKABLE void readTerms();
    Q_INVOKABLE void cancelTerms();

signals:
    void changed();

private:
    enum class Pending { none, download, import };

    ModelStore::Status status() const;
    bool storeReady() const;
    void start(Pending action);
    void run(Pending action);
    void setPending(Pending pending);
    void setRemoveFailure(const QString& reason);
    void onStatusesChanged();

    ModelPackage m_package;
    Services m_services;
    QPointer<ModelStore> m_store;
    ModelStore::Status m_shown;
    bool m_ready = false; // the store has its folder
    Pending m_pending = Pending::none;
    QString m_removeFailure;
};

} // namespace tavrik
