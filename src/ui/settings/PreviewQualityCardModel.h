#pragma once

#include "database/StorageStats.h"
#include "ui/settings/ReportCardServices.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// The "Preview quality" card: the chosen size of kept pictures ("standard"
// or "high") and what a day of watching costs with each, estimated from the
// last seven days. The rate is read once per showing, off the main thread.
class PreviewQualityCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString quality READ quality WRITE select NOTIFY qualityChanged)
    Q_PROPERTY(QString standardEstimate READ standardEstimate NOTIFY estimatesChanged)
    Q_PROPERTY(QString highEstimate READ highEstimate NOTIFY estimatesChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY estimatesChanged)
public:
    // High pictures take this much more room than standard ones.
    static constexpr double kHighToStandard = 1.7;

    struct Services : ReportCardServices {
        std::function<QString()> quality; // "standard" or "high"
        std::function<void(const QString&)> setQuality;
        std::function<QLocale()> locale; // QLocale() when empty
    };

    explicit PreviewQualityCardModel(Services services, QObject* parent = nullptr);

    QString quality() const;
    Q_INVOKABLE void select(const QString& quality);
    const std::optional<StorageRate>& rate() const { return m_rate; }

    QString standardEstimate() const { return estimate(QStringLiteral("standard")); }
    QString highEstimate() const { return estimate(QStringLiteral("high")); }
    // "≈ 1.2 GB / day", "–" while the rate is not known.
    QString estimate(const QString& option) const;
    QString rateText() const;

    Q_INVOKABLE void load();

signals:
    void qualityChanged();
    void estimatesChanged();

private:
    QLocale locale() const { return m_services.locale ? m_services.locale() : QLocale(); }

    Services m_services;
    std::optional<StorageRate> m_rate;
    int m_loadNumber = 0;
};

} // namespace tavrik
