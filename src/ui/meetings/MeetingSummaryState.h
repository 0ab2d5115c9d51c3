#pragma once

#include "common/Clock.h"
#include "insights/MeetingSummary.h"
#include "meetings/MeetingTemplate.h"
#include "ui/meetings/MeetingShown.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class LiveTranslator;
class LocalModel;

// A new summary of the shown meeting, the template it is written with, and
// what the window says of the answer model that writes it. A part of
// MeetingsViewModel.
//
// The summary runs off the main thread and is stored before the window
// reloads; one runs at a time.
//
// Main thread.
class MeetingSummaryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings model")
    Q_PROPERTY(bool summarizing READ summarizing NOTIFY summarizingChanged)
    // The six templates in menu order: raw, name, description.
    Q_PROPERTY(QVariantList templates READ templates CONSTANT)
    Q_PROPERTY(QString templateName READ templateName NOTIFY templateChanged)
    Q_PROPERTY(bool modelAvailable READ modelAvailable NOTIFY modelChanged)
    Q_PROPERTY(QString modelDisplayName READ modelDisplayName NOTIFY modelChanged)
    // The title block's last piece: "On-device model" for a back end running
    // on this computer, a cloud back end's name, else "Extractive summary".
    Q_PROPERTY(QString engineText READ engineText NOTIFY modelChanged)

public:
    static inline const QString kOnDeviceModel = QStringLiteral("On-device model");
    static inline const QString kExtractiveSummary = QStringLiteral("Extractive summary");

    using Work = std::function<void(std::function<void()>)>;
    using Summarize = std::function<MeetingSummary(const QList<TranscriptSegment>& lines, const QString& language,
                                                   MeetingTemplate meetingTemplate, const std::optional<QString>& notes)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database;
        Clock* clock = nullptr; // required
        LocalModel* model = nullptr;
        Summarize summarize; // Summarizer::summarize over `model` when empty
        Work modelBackground;
        LiveTranslator* live = nullptr; // follows the template of the meeting it translates
        std::function<void()> syncNotesFolder;
        std::function<void()> reload; // the window reads the stored meeting again
    };

    MeetingSummaryState(const MeetingShown& shown, Services services, QObject* parent = nullptr);
    ~MeetingSummaryState() override;

    bool summarizing() const { return m_summarizing; }
    QVariantList templates() const;
    QString templateName() const;
    bool modelAvailable() const;
    QString modelDisplayName() const { return m_modelDisplayName; }
    QString engineText() const { return m_engineText; }

    void setTemplate(MeetingTemplate meetingTemplate);
    Q_INVOKABLE void setTemplate(const QString& raw);
    Q_INVOKABLE void summarize();
    // The model's choice or availability may have changed.
    void refreshModel();
    // The shown meeting changed.
    void shownChanged() { emit templateChanged(); }

signals:
    void summarizingChanged();
    void templateChanged();
    void modelChanged();

private:
    void setSummarizing(bool on);

    const MeetingShown& m_shown;
    Services m_services;
    QPointer<LiveTranslator> m_live;
    bool m_summarizing = false;
    bool m_modelAvailable = false;
    QString m_modelDisplayName;
    QString m_engineText;
};

} // namespace tavrik
