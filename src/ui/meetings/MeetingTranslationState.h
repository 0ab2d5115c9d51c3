#pragma once

#include "speech/translate/Translator.h"
#include "ui/meetings/MeetingShown.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class LanguageRecognizer;
class LiveTranslator;
class LocalModel;

// A translation of the shown meeting's stored transcript into one language,
// sent to the translator in batches of twenty with the three lines before
// each as context, and the live translator's translations of the meeting
// being recorded. A part of MeetingsViewModel.
//
// Model calls run off the main thread; a batch is applied only while the
// meeting and the language it was asked for are still the ones shown.
//
// Main thread.
class MeetingTranslationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings model")
    Q_PROPERTY(QString language READ languageText NOTIFY languageChanged) // "": none
    Q_PROPERTY(bool hasLanguage READ hasLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool translating READ translating NOTIFY translatingChanged)
    Q_PROPERTY(Engine engine READ engine NOTIFY engineChanged)
    // The language menus' codes, the user's own first.
    Q_PROPERTY(QStringList languageCodes READ languageCodes CONSTANT)

public:
    // Who translated the last batch.
    enum Engine { NoEngine, SystemEngine, ModelEngine };
    Q_ENUM(Engine)

    static constexpr int kBatch = 20;
    static constexpr int kContext = 3;

    using Work = std::function<void(std::function<void()>)>;
    using Translate = std::function<Translator::Outcome(const QStringList& lines, const QString& target, const QStringList& context)>;

    struct Services {
        LocalModel* model = nullptr; // no translation without an available one
        std::shared_ptr<LanguageRecognizer> recognizer; // required
        Translate translate; // Translator::translate over `model` when empty
        Work modelBackground;
        LiveTranslator* live = nullptr;
    };

    MeetingTranslationState(const MeetingShown& shown, Services services, QObject* parent = nullptr);
    ~MeetingTranslationState() override;

    const QHash<std::int64_t, QString>& translations() const { return m_translations; }
    // The live translator's, for the meeting it follows; empty without one.
    QHash<std::int64_t, QString> liveTranslations() const;
    const std::optional<QString>& language() const { return m_language; }
    void setLanguage(const std::optional<QString>& code);
    void setTranslations(const QHash<std::int64_t, QString>& translations);

    QString languageText() const { return m_language.value_or(QString()); }
    bool hasLanguage() const { return m_language.has_value(); }
    bool translating() const { return m_translating; }
    Engine engine() const { return m_engine; }
    QStringList languageCodes() const { return m_languageCodes; }

    // Translates the transcript into `code`, skipping lines already in it.
    Q_INVOKABLE void translate(const QString& code);
    Q_INVOKABLE void hide();
    // The page's translation of a line, else the live one; "" when none.
    Q_INVOKABLE QString lineTranslation(qint64 lineID) const;

signals:
    void translationsChanged();
    void languageChanged();
    void translatingChanged();
    void engineChanged();
    void liveTranslationsChanged();

private:
    struct Run;

    void setTranslating(bool on);
    void setEngine(Engine engine);
    void translateNext(const std::shared_ptr<Run>& run);

    const MeetingShown& m_shown;
    Services m_services;
    QPointer<LiveTranslator> m_live;
    QStringList m_languageCodes;
    QHash<std::int64_t, QString> m_translations;
    std::optional<QString> m_language;
    bool m_translating = false;
    Engine m_engine = NoEngine;
};

} // namespace tavrik
