#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrik {

class SystemTranslation;
class LanguageRecognizer;
class LocalModel;

// Turns a short batch of transcript lines into one target language: through
// the system's on-device translator when it has the pair installed (never on
// Linux, whose layer reports every pair unsupported), otherwise through the
// answer model with a numbered-lines prompt. The live translator and the
// meetings window call it with small batches and the lines just before each
// batch as context.
//
// Blocking (a model call can take many seconds): call it off the main thread.
// A caller may stop waiting for a call; the call itself runs to its end.
class Translator {
public:
    enum class Engine { apple, model };

    struct Outcome {
        QList<std::optional<QString>> texts; // one slot per input line
        Engine engine = Engine::model;

        bool operator==(const Outcome&) const = default;
    };

    // What one translation talks to; shared by every thread that translates.
    struct Services {
        LocalModel& model;
        LanguageRecognizer& recognizer;
        SystemTranslation& onDevice;
    };

    Translator() = delete;

    // One slot per line; never fails. Only the last three context lines are
    // used, and only by the model.
    static Outcome translate(const Services& services, const QStringList& lines, const QString& target, const QStringList& context);
    // The language code of the text when the recogniser is at least half sure.
    static std::optional<QString> detectLanguage(LanguageRecognizer& recognizer, QStringView text);
    static QList<std::optional<QString>> translateWithModel(LocalModel& model, const QStringList& lines, const QString& target,
                                                            const QStringList& context);

    // "en>de": pairs the on-device engine supports but has not installed, for
    // the settings window to offer. Process-wide, never stored; any thread.
    static QSet<QString> missingPairs();
    static void removeMissingPair(const QString& pair);
};

// "apple" or "model".
QString rawValue(Translator::Engine engine);

} // namespace tavrik
