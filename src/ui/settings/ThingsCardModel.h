#pragma once

#include "insights/Things.h"
#include "ui/settings/PeriodReportCard.h"

#include <QLocale>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

class FileManager;

// What the "Seen on screen" card shows: the links, files, people or e-mail
// addresses of today or the last seven days, and what each row's buttons do.
// Main thread; only the newest load lands.
class ThingsCardModel : public PeriodReportCard {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool hasThings READ hasThings NOTIFY shownChanged)
    // [{symbol, value, detail, countText, lastSeenText, action}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY shownChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY shownChanged)
    // "Show all 9"; empty when there is no such button.
    Q_PROPERTY(QString showAllText READ showAllText NOTIFY shownChanged)
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
public:
    static inline const QString kNoPeople = QStringLiteral("No names seen more than once in this period.");
    static inline const QString kNothing = QStringLiteral("Nothing in this period.");
    static constexpr int kSourceLimit = 2500;
    static constexpr int kShortList = 8;

    struct Services : ReportCardServices {
        std::function<void(const QUrl& url)> openURL; // the default browser when empty
        FileManager* fileManager = nullptr;
        // Sets the search panel's query and opens the panel.
        std::function<void(const QString& query)> search;
        // The clipboard; Tavrik's own copies are marked so they are never
        // captured again. QGuiApplication's clipboard when empty.
        std::function<void(const QString& text)> copyText;
        QLocale locale;
        QString homePath; // QDir::homePath() when empty
    };

    explicit ThingsCardModel(Services services, QObject* parent = nullptr);

    int kind() const { return int(m_kind); }
    // Shows another list of the loaded report; the long list folds again.
    void setKind(int kind);
    bool hasThings() const { return m_things.has_value(); }
    const std::optional<Things>& things() const { return m_things; }
    QVariantList rows() const;
    QString emptyText() const;
    QString showAllText() const;
    QVariantList kinds() const;

    Q_INVOKABLE void showAll();
    // The index-th of rows.
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void copy(int index);

signals:
    void kindChanged();
    void shownChanged();

private:
    const ReportCardServices& reportServices() const override { return m_services; }
    void loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to) override;
    const QList<Things::Item>* list() const;
    const Things::Item* item(int index) const;
    void search(const QString& value);

    Services m_services;
    Things::Kind m_kind = Things::Kind::links;
    bool m_showAll = false;
    std::optional<Things> m_things;
};

} // namespace tavrik
