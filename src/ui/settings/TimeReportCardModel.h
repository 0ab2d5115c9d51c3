#pragma once

#include "insights/TimeReport.h"
#include "ui/settings/PeriodReportCard.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// What the "Time report" card shows: the apps with the most screen time of
// the chosen period, their total, and the export of the per-day totals.
// Main thread; loads run off it and only the newest one lands.
class TimeReportCardModel : public PeriodReportCard {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY reportChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY reportChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    struct Services : ReportCardServices {
        // The save panel: the chosen path, nothing when cancelled. The
        // system one (askSaveLocation) when empty.
        std::function<std::optional<QString>(const QString& proposedName)> chooseSaveFile;
    };

    explicit TimeReportCardModel(Services services, QObject* parent = nullptr);

    bool hasReport() const { return m_report.has_value(); }
    const std::optional<TimeReport>& report() const { return m_report; }
    // The first ten apps: {bundleID, appName, duration, fraction of the top}.
    QVariantList rows() const;
    QString totalText() const;
    QString saveError() const { return m_saveError; }

    Q_INVOKABLE void exportCSV();
    // Writes the shown report's CSV to `path` (0600, through a temporary file
    // that then replaces it); false with saveError set when it failed.
    bool saveCSV(const QString& path);
    QString proposedFileName() const;

    // The system save panel, for the application's wiring.
    static std::optional<QString> askSaveLocation(const QString& proposedName);

signals:
    void reportChanged();
    void saveErrorChanged();

private:
    const ReportCardServices& reportServices() const override { return m_services; }
    void loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to) override;
    void setSaveError(const QString& error);

    Services m_services;
    std::optional<TimeReport> m_report;
    QString m_saveError;
};

} // namespace tavrik
