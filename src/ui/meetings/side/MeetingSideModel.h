#pragma once

#include "ui/meetings/side/SideLinesModel.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrik {

class Clock;
class LiveTranslator;

// What the live meeting side panel shows, worked out from the live
// translator, the recorder and the call detector: the header (indicator,
// title, subtitle, Stop), the detected-call card or the meeting area with its
// tabs, the transcript rows, the notes, the Ask tab and the two language
// menus; and the panel's actions. The view keeps only its question text.
//
// Main thread. The application pushes the recorder's and the detector's
// state with setSituation as they change; the live translator is read
// directly.
class MeetingSideModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    // Header.
    Q_PROPERTY(Indicator indicator READ indicator NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsClock READ showsClock NOTIFY changed) // the elapsed time and the line count
    Q_PROPERTY(QDateTime recordingSince READ recordingSince NOTIFY changed)
    Q_PROPERTY(QString lineCount READ lineCount NOTIFY linesChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed) // when not the clock
    Q_PROPERTY(bool showsStop READ showsStop NOTIFY changed)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY changed)
    Q_PROPERTY(QString foldSymbol READ foldSymbol NOTIFY changed)
    Q_PROPERTY(QString foldLabel READ foldLabel NOTIFY changed)
    // Body.
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(QString preRollText READ preRollText NOTIFY changed) // empty: no note
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY changed)
    Q_PROPERTY(Pane tab READ tab NOTIFY changed) // the picker's selection
    Q_PROPERTY(Pane shownTab READ shownTab NOTIFY changed) // the content below it
    // Transcript tab.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY linesChanged) // empty: none
    Q_PROPERTY(SideLinesModel* rows READ rows CONSTANT)
    Q_PROPERTY(SideLinesModel* previews READ previews CONSTANT) // "you" before "others"
    // Notes tab.
    Q_PROPERTY(QString notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(QString templateValue READ templateValue NOTIFY changed)
    Q_PROPERTY(QString templateTitle READ templateTitle NOTIFY changed)
    Q_PROPERTY(QString templateTooltip READ templateTooltip NOTIFY changed)
    Q_PROPERTY(QVariantList templates READ templates CONSTANT)
    // Ask tab.
    Q_PROPERTY(QString answer READ answer NOTIFY changed) // empty: none
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString askHint READ askHint NOTIFY changed)
    // Footer and menus.
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY changed)
    Q_PROPERTY(QString translationLabel READ translationLabel NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString translationTooltip READ translationTooltip NOTIFY changed)
    // The language menus' items, code and name; asked for once.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    enum Indicator { Idle, Busy, Recording };
    Q_ENUM(Indicator)
    // The tabs, and the detected-call card that takes their place.
    enum Pane { Transcript, Notes, Ask, Card };
    Q_ENUM(Pane)

    // The recorder and the call detector as the panel reads them.
    struct Situation {
        enum class Recorder { idle, starting, recording, failed };
        Recorder recorder = Recorder::idle;
        std::int64_t recordingID = 0; // while recording
        QDateTime recordingSince; // while recording
        bool ambient = false;
        bool stopping = false;
        QMap<QString, QString> partial; // channel name → text not yet committed
        std::optional<QDateTime> preRollSince;
        std::optional<QString> suggestionApp; // a detected call waits for an answer

        bool meetingRecording() const { return recorder == Recorder::recording && !ambient; }
        bool operator==(const Situation&) const = default;
    };

    struct Services {
        LiveTranslator* live = nullptr;
        Clock* clock = nullptr; // the process clock when none
        std::function<bool()> modelAvailable;
        std::function<QString()> modelName;
        std::function<std::optional<QString>()> spokenLanguage;
        std::function<QStringList()> languageCodes; // read once
        // The panel's actions that reach beyond the live translator.
        std::function<void()> stopRecording; // turns the audio memory off first when it runs
        std::function<void(bool record)> answerSuggestion;
        std::function<void(std::optional<std::int64_t> meetingID)> openMeeting;
    };

    explicit MeetingSideModel(Services services, QObject* parent = nullptr);
    ~MeetingSideModel() override;

    void setSituation(const Situation& situation);
    const Situation& situation() const { return m_situation; }

    // A language code as the locale names it, capitalized; the code when it
    // names no language.
    static QString languageName(const QString& code);
    static QString templateDescription(const QString& rawTemplate);

    Indicator indicator() const;
    QString title() const;
    bool showsClock() const;
    QDateTime recordingSince() const { return m_situation.recordingSince; }
    QString lineCount() const;
    QString subtitle() const;
    bool showsStop() const;
    bool collapsed() const;
    QString foldSymbol() const;
    QString foldLabel() const;
    bool showsCard() const;
    QString cardText() const;
    QString preRollText() const;
    bool showsTabs() const;
    Pane tab() const;
    Pane shownTab() const;
    QString waitingText() const;
    SideLinesModel* rows() { return &m_rows; }
    SideLinesModel* previews() { return &m_previews; }
    QString notes() const;
    QString templateValue() const;
    QString templateTitle() const;
    QString templateTooltip() const;
    QVariantList templates() const;
    QString answer() const;
    bool asking() const;
    QString askHint() const;
    QString spokenLabel() const;
    QString translationLabel() const;
    bool working() const;
    QString translationTooltip() const;
    QVariantList languages() const { return m_languages; }

    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleFold();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void record();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE void selectTab(tavrik::MeetingSideModel::Pane tab);
    Q_INVOKABLE void chooseTemplate(const QString& rawTemplate);
    Q_INVOKABLE void editNotes(const QString& text);
    Q_INVOKABLE void ask(const QString& question);
    // Whether the send button takes `question` now.
    Q_INVOKABLE bool canSend(const QString& question) const;
    // An empty code: detect automatically / don't translate.
    Q_INVOKABLE void chooseSpokenLanguage(const QString& code);
    Q_INVOKABLE void chooseLanguage(const QString& code);
    Q_INVOKABLE void openInTavrik();

signals:
    void changed();
    void linesChanged();
    void previewsChanged();
    void notesChanged();

private:
    LiveTranslator& live() const { return *m_services.live; }
    void refreshRows();
    void refreshPreviews();

    Services m_services;
    Clock& m_clock;
    Situation m_situation;
    SideLinesModel m_rows;
    SideLinesModel m_previews;
    QVariantList m_languages;
};

} // namespace tavrik
