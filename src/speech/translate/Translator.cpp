#include "speech/translate/Translator.h"

#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/translation/SystemTranslation.h"
#include "speech/translate/LanguageText.h"

#include <QLocale>

#include <mutex>

namespace tavrik {

namespace {

constexpr double kDetectionConfidence = 0.5;
constexpr qsizetype kContextLines = 3;

struct MissingPairs {
    std::mutex mutex;
    QSet<QString> pairs;
};

// Lives for the process; never destroyed, so late threads may still use it.
MissingPairs& missing()
{
    static auto* pairs = new MissingPairs;
    return *pairs;
}

// The English name of a language code, or the code itself when it names none.
QString englishName(const QString& code)
{
    QLocale::Language language = QLocale::codeToLanguage(code);
    if (language == QLocale::AnyLanguage)
        language = QLocale(code).language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return code;
    return QLocale::languageToString(language);
}

} // namespace

QString rawValue(Translator::Engine engine)
{
    return engine == Translator::Engine::apple ? QStringLiteral("apple") : QStringLiteral("model");
}

Translator::Outcome Translator::translate(const Services& services, const QStringList& lines, const QString& target,
                                          const QStringList& context)
{
    if (lines.isEmpty())
        return {{}, Engine::model};

    const std::optional<QString> source = detectLanguage(services.recognizer, lines.join(u' '));
    if (source && *source != target) {
        const std::optional<bool> needsDownload = services.onDevice.status(*source, target);
        if (needsDownload && !*needsDownload) {
            if (std::optional<QList<std::optional<QString>>> texts = services.onDevice.translate(lines, *source, target))
                return {std::move(*texts), Engine::apple};
        } else if (needsDownload) {
            MissingPairs& pairs = missing();
            const std::lock_guard lock(pairs.mutex);
            pairs.pairs.insert(*source + u'>' + target);
        }
    }
    return {translateWithModel(services.model, lines, target, context), Engine::model};
}

std::optional<QString> Translator::detectLanguage(LanguageRecognizer& recognizer, QStringView text)
{
    const std::optional<LanguageHypothesis> hypothesis = recognizer.dominantLanguage(text);
    if (!hypothesis || hypothesis->probability < kDetectionConfidence)
        return std::nullopt;
    const QLocale::Language language = QLocale(hypothesis->code).language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return std::nullopt;
    const QString code = QLocale::languageToCode(language);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

QList<std::optional<QString>> Translator::translateWithModel(LocalModel& model, const QStringList& lines, const QString& target,
                                                             const QStringList& context)
{
    QList<std::optional<QString>> result(lines.size());
    if (!model.isAvailable())
        return result;

    QStringList numbered;
    numbered.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        numbered.append(QString::number(i + 1) + QStringLiteral("| ") + lines[i]);
    const QString block = numbered.join(u'\n');
    const QString contextBlock = context.mid(std::max<qsizetype>(0, context.size() - kContextLines)).join(u'\n');
    const QString user = contextBlock.isEmpty()
        ? block
        : QStringLiteral("Earlier in the conversation (context only, do not translate):\n") + contextBlock
            + QStringLiteral("\n\nTranslate:\n") + block;
    const QString system = QStringLiteral("You are a professional interpreter. Translate every numbered line into ") + englishName(target)
        + QStringLiteral(", keeping names, numbers, days and dates exactly as they are. Answer with one line per input line, each "
                         "starting with the same number and \"| \", and nothing else.");

    const QString answer = model.respond(system, user).value_or(QString());
    for (const NumberedLine& entry : parseNumberedLines(answer)) {
        if (entry.number < 1 || entry.number > lines.size())
            continue;
        const qsizetype slot = static_cast<qsizetype>(entry.number - 1);
        if (entry.text.compare(lines[slot], Qt::CaseInsensitive) != 0)
            result[slot] = entry.text;
    }
    return result;
}

QSet<QString> Translator::missingPairs()
{
    MissingPairs& pairs = missing();
    const std::lock_guard lock(pairs.mutex);
    return pairs.pairs;
}

void Translator::removeMissingPair(const QString& pair)
{
    MissingPairs& pairs = missing();
    const std::lock_guard lock(pairs.mutex);
    pairs.pairs.remove(pair);
}

} // namespace tavrik
