#pragma once

#include "insights/FocusReport.h"
#include "ui/settings/PeriodReportCard.h"

#include <QLocale>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// What the "Focus" card shows: deep work, the longest stretch and app
// switches of the chosen period, the longest deep-work stretches and the
// apps most often glanced at. Main thread; only the newest load lands.
class FocusReportCardModel : public PeriodReportCard {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY reportChanged)
    // [{value, label}] three times: deep work, longest, switches.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY reportChanged)
    // [{bundleID, appName, when, duration}] of the first five deep stretches.
    Q_PROPERTY(QVariantList deepRows READ deepRows NOTIFY reportChanged)
    Q_PROPERTY(QString quickChecks READ quickChecks NOTIFY reportChanged)
public:
    struct Services : ReportCardServices {
        // Opens Rewind with its playhead at `start`.
        std::function<void(const QDateTime& start)> openRewindAt;
        QLocale locale;
    };

    explicit FocusReportCardModel(Services services, QObject* parent = nullptr);

    bool hasReport() const { return m_report.has_value(); }
    bool isEmpty() const { return m_report && m_report->stretches.isEmpty(); }
    const std::optional<FocusReport>& report() const { return m_report; }
    QVariantList figures() const;
    QVariantList deepRows() const;
    QString quickChecks() const;

    // The index-th row of deepRows.
    Q_INVOKABLE void openRewind(int index);

signals:
    void reportChanged();

private:
    const ReportCardServices& reportServices() const override { return m_services; }
    void loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to) override;
    QString shortTime(const QDateTime& at) const;

    Services m_services;
    std::optional<FocusReport> m_report;
};

} // namespace tavrik
