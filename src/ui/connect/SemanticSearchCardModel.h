#pragma once

#include "ui/connect/ModelPackageRowModel.h"
#include "ui/connect/SettingHooks.h"
#include "ui/connect/StoreCardServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrik {

// The "Search by meaning" card of the Models settings: the semantic search
// switch and one line on how far the memories are indexed. The counts are
// read when the card comes on screen and when an embedding model comes or
// goes; the line does not follow the indexer while the card stays open.
//
// Main thread; the counts are read off it and every read lands.
class SemanticSearchCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    // On only while search by meaning runs: the setting is on and its model
    // is installed. Without the model the switch cannot be pressed and the
    // line says so.
    Q_PROPERTY(bool switchOn READ switchOn WRITE setSwitchOn NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    // A row for every embedding package of the catalogue: where the model is
    // downloaded, verified and removed.
    Q_PROPERTY(QList<QObject*> rows READ rows CONSTANT)
public:
    struct Stats {
        std::int64_t embedded = 0;
        std::int64_t total = 0;
        bool operator==(const Stats&) const = default;
    };

    struct Services : StoreCardServices {
        SettingHooks semanticSearch;
        // Whether an embedding model package is installed.
        std::function<bool()> installed;
        // The installed embedding model's tag; empty without one.
        std::function<QString()> embeddingModel;
    };

    // No row services: no package rows.
    explicit SemanticSearchCardModel(Services services, const QList<ModelPackage>& catalogue = {},
                                     const std::optional<ModelPackageRowModel::Services>& rowServices = std::nullopt,
                                     QObject* parent = nullptr);

    bool switchOn() const;
    bool switchEnabled() const { return installed(); }
    void setSwitchOn(bool on);
    QString statusLine() const;
    Stats stats() const { return m_stats; }
    QList<QObject*> rows() const { return m_rows; }

    // Reads the counts of the current model (the card came on screen).
    Q_INVOKABLE void refresh();

public slots:
    // The application tells of changed model statuses or settings; a change
    // in whether a model is installed reads the counts again.
    void noteModelsChanged();
    void noteSettingsChanged();

signals:
    void changed();

private:
    bool installed() const { return m_services.installed && m_services.installed(); }

    Services m_services;
    Stats m_stats;
    bool m_installed = false; // the answer last seen
    QList<QObject*> m_rows; // children
};

} // namespace tavrik
