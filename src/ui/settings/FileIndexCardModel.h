#pragma once

#include "capture/FileIndexer.h"
#include "database/IndexedFile.h"
#include "ui/settings/ReportCardServices.h"

#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// The "Folders" and "What Tavrik has read" cards: the folders whose documents
// are read, the indexer's progress, the counts of what was read, and the
// forgetting of it all. The folder list and the status are the application's,
// read afresh each time they change. Main thread; the counts load off it.
class FileIndexCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY statusChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString filesText READ filesText NOTIFY statsChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY statsChanged)
    Q_PROPERTY(bool canForget READ canForget NOTIFY statsChanged)
public:
    // The embedding model whose vectors are counted, and whether the counts
    // of them show (search by meaning on and a model installed).
    struct Embedding {
        QString model;
        bool shown = false;
    };

    struct Services : ReportCardServices {
        std::function<QStringList()> folders;
        // Stores the whole list and starts a pass when the indexer exists.
        std::function<void(const QStringList&)> setFolders;
        std::function<FileIndexer::Status()> status;
        std::function<void()> startPass; // empty while there is no indexer
        std::function<Embedding()> embedding;
        // The folder panel: the chosen folders, nothing when cancelled. The
        // system's when empty.
        std::function<std::optional<QStringList>()> chooseFolders;
        std::function<void(const QString& path)> reveal;
        std::function<QLocale()> locale; // QLocale() when empty
    };

    explicit FileIndexCardModel(Services services, QObject* parent = nullptr);

    // {path, name, shownPath} per folder, in list order.
    QVariantList folders() const;
    bool running() const;
    bool canCheck() const;
    QString statusText() const;
    const FileStats& stats() const { return m_stats; }
    QString filesText() const;
    QString detailText() const;
    bool canForget() const { return m_stats.files > 0; }

    // `current` with the chosen folders added: an exact duplicate or a folder
    // inside a listed one is skipped; a new folder takes the place of those
    // inside it and goes last.
    static QStringList addedFolders(QStringList current, const QStringList& chosen);
    // The path with the home folder as "~".
    static QString shownPath(const QString& path);

    Q_INVOKABLE void addFolders();
    Q_INVOKABLE void removeFolder(const QString& path);
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void reveal(const QString& path);
    Q_INVOKABLE void loadStats();
    Q_INVOKABLE void forgetAll();

    static std::optional<QStringList> askFolders();

public slots:
    // The application tells of a changed folder list or indexer status.
    void noteFoldersChanged();
    void noteStatusChanged();

signals:
    void foldersChanged();
    void statusChanged();
    void statsChanged();

private:
    QStringList currentFolders() const { return m_services.folders ? m_services.folders() : QStringList(); }
    FileIndexer::Status currentStatus() const { return m_services.status ? m_services.status() : FileIndexer::Status{}; }
    QLocale locale() const { return m_services.locale ? m_services.locale() : QLocale(); }
    void storeFolders(const QStringList& folders);

    Services m_services;
    FileStats m_stats;
};

} // namespace tavrik
