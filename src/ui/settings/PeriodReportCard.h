#pragma once

#include "ui/settings/ReportLoad.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavrik {

class Database;

// What the report cards share: the chosen period (days back from now, "today"
// from local midnight) and its load off the main thread, of which only the
// newest lands. A card reads its report in loadPeriod and hands the reading
// to runLoad. Main thread.
class PeriodReportCard : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
public:
    int days() const { return m_days; }
    // Stores the period, then loads (also when it is the same one).
    void setDays(int days);

    // Does nothing while storage is closed.
    Q_INVOKABLE void load();

signals:
    void daysChanged();

protected:
    PeriodReportCard(int days, QObject* parent);

    virtual const ReportCardServices& reportServices() const = 0;
    virtual void loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to) = 0;

    // `work` runs off the main thread; `land` gets its result, or nothing
    // when it threw, unless a newer load started meanwhile.
    template <class Work, class Land>
    void runLoad(Work work, Land land)
    {
        runNumberedLoad(reportServices(), this, &m_loadNumber, std::move(work), std::move(land));
    }

private:
    int m_days;
    int m_loadNumber = 0;
};

} // namespace tavrik
