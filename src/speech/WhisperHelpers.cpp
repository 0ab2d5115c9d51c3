#include "speech/WhisperHelpers.h"

#include "common/AudioLevel.h"
#include "common/Text.h"

#include <QLocale>
#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrik {

namespace {

// Tried in this order. What whisper writes over silence and music: credits
// and sign-offs of the subtitled videos it learnt from.
const std::array<QString, 11> kStockPhrases{
    QStringLiteral("thank you"),
    QStringLiteral("thanks for watching"),
    QStringLiteral("thank you for watching"),
    QStringLiteral("you"),
    QStringLiteral("bye"),
    QStringLiteral("altyazı m.k"),
    QStringLiteral("altyazı"),
    QStringLiteral("izlediğiniz için teşekkürler"),
    QStringLiteral("abone olmayı unutmayın"),
    QStringLiteral("subtitles by"),
    QStringLiteral("amara.org"),
};

constexpr qsizetype kShortTextGraphemes = 40;
constexpr float kNoSpeechLimit = 0.6f;

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Punctuation and white space other than line breaks.
bool isTrimmed(char32_t c)
{
    return QChar::isPunct(c) || (isWhiteSpace(c) && !isLineBreak(c));
}

QString trimmedForNoise(const QString& text)
{
    // Lower-casing the Turkish capital dotted I gives "i" with a combining
    // dot, which would keep a capitalised Turkish phrase from matching.
    QString lower = text.toLower();
    lower.replace(QStringLiteral("i\u0307"), QStringLiteral("i"));
    const QList<uint> scalars = lower.toUcs4();
    qsizetype start = 0;
    qsizetype end = scalars.size();
    while (start < end && isTrimmed(scalars[start]))
        ++start;
    while (end > start && isTrimmed(scalars[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + start), end - start);
}

} // namespace

float quietAudioGain(float peak)
{
    return peak > 0.0005f && peak < 0.25f ? std::min(0.5f / peak, 20.0f) : 1.0f;
}

std::vector<float> boostQuietAudio(std::vector<float> samples)
{
    if (const float gain = quietAudioGain(peakLevel(samples)); gain != 1.0f) {
        for (float& sample : samples)
            sample *= gain;
    }
    return samples;
}

bool isWhisperNoise(const QString& text, float noSpeech)
{
    const QString t = trimmedForNoise(text);
    if (t.isEmpty() || noSpeech > kNoSpeechLimit)
        return true;
    for (const QString& phrase : kStockPhrases) {
        if (t == phrase)
            return true;
    }
    for (const QString& phrase : kStockPhrases) {
        if (t.size() > phrase.size() && t.startsWith(phrase) && t[phrase.size()] == u' ' && graphemeCount(t) < kShortTextGraphemes)
            return true;
    }
    return false;
}

QString preferredLanguageCode()
{
    return preferredLanguageCode(QLocale::system().uiLanguages());
}

QString preferredLanguageCode(const QStringList& preferredLanguages)
{
    const QString english = QStringLiteral("en");
    if (preferredLanguages.isEmpty())
        return english;
    const QLocale::Language language = QLocale(preferredLanguages.first()).language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return english;
    const QString code = QLocale::languageToCode(language);
    return code.isEmpty() ? english : code;
}

WhisperSpokenLanguage::WhisperSpokenLanguage(QSettings& store)
    : m_store(store)
{
    const QVariant stored = m_store.value(QString::fromLatin1(kKey));
    if (stored.isValid())
        m_value = stored.toString();
}

std::optional<QString> WhisperSpokenLanguage::value() const
{
    const std::lock_guard lock(m_mutex);
    return m_value;
}

void WhisperSpokenLanguage::setValue(const std::optional<QString>& language)
{
    const std::lock_guard lock(m_mutex);
    m_value = language;
    if (language)
        m_store.setValue(QString::fromLatin1(kKey), *language);
    else
        m_store.remove(QString::fromLatin1(kKey));
    m_store.sync();
}

WhisperSpokenLanguage& whisperSpokenLanguage()
{
    // The application's settings file (the same one its settings object
    // opens); both live until exit.
    static QSettings* const store =
        new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrik"), QStringLiteral("Tavrik"));
    static WhisperSpokenLanguage* const language = new WhisperSpokenLanguage(*store);
    return *language;
}

} // namespace tavrik
