#pragma once

#include "database/SkillRecord.h"
#include "ui/connect/StoreCardServices.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// The "What Tavrik learned" card of the Memory settings: how much was
// written from the memories (facts, digests, skills, workflow outputs,
// questions), and forgetting all of it, half-hour blocks included, while the
// captured memories stay. A good forget tells open skill lists to reload.
//
// Main thread; the counts and the forget run off it, and every read lands.
class LearnedCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString countsText READ countsText NOTIFY countsChanged)
public:
    explicit LearnedCardModel(StoreCardServices services, QObject* parent = nullptr);

    const std::optional<LearnedCounts>& counts() const { return m_counts; }
    // Empty until the counts are known, and after a failed read.
    QString countsText() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void forgetAll();

signals:
    void countsChanged();

private:
    void reloadShown();

    StoreCardServices m_services;
    std::optional<LearnedCounts> m_counts;
};

} // namespace tavrik
