#include "platform/language/LanguageRecognizerCld2.h"

#include <QLocale>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <limits>

namespace tavrik {

namespace {

// cld2 keeps a few codes that the language tags have since replaced, and names
// simplified Chinese without its script; the callers compare the tags' form.
QString platformCode(const char* code)
{
    const QString raw = QString::fromLatin1(code);
    if (raw == u"iw")
        return QStringLiteral("he");
    if (raw == u"jw")
        return QStringLiteral("jv");
    if (raw == u"zh")
        return QStringLiteral("zh-Hans");
    return raw;
}

} // namespace

std::optional<LanguageHypothesis> LanguageRecognizerCld2::dominantLanguage(QStringView text)
{
    const QByteArray utf8 = text.toUtf8(); // unpaired surrogates become U+FFFD, so the bytes are valid
    if (utf8.isEmpty() || utf8.size() > std::numeric_limits<int>::max())
        return std::nullopt;

    CLD2::Language language3[3];
    int percent3[3] = {};
    double normalizedScore3[3] = {};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const CLD2::CLDHints hints = {nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    const CLD2::Language top =
        CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), static_cast<int>(utf8.size()), true, &hints, 0, language3, percent3,
                                                normalizedScore3, nullptr, &textBytes, &isReliable, &validPrefixBytes);
    if (top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE || textBytes == 0)
        return std::nullopt;

    int percent = 0;
    for (int i = 0; i < 3; ++i) {
        if (language3[i] == top)
            percent = percent3[i];
    }
    const double share = percent / 100.0;
    return LanguageHypothesis{platformCode(CLD2::LanguageCode(top)), isReliable ? share : 0.0};
}

QStringList LanguageRecognizerCld2::preferredLanguages()
{
    QStringList preferred;
    for (const QString& identifier : QLocale::system().uiLanguages()) {
        // The C and POSIX locales name no language.
        if (identifier.compare(u"C", Qt::CaseInsensitive) != 0 && identifier.compare(u"POSIX", Qt::CaseInsensitive) != 0)
            preferred.append(identifier);
    }
    return preferred;
}

} // namespace tavrik
