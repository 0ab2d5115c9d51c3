// Feeds arbitrary bytes, read as an imported SKILL.md is, to the front-matter
// reader, and checks what the installer relies on: a name it returns is a
// folder name of letters, numbers, marks, "-" and "_" that the text declares.
#include "skills/SkillsMarket.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    if (decoder.hasError())
        return 0;
    const auto name = tavrik::skillsmarket::frontMatter(text);
    if (!name)
        return 0;
    if (name->isEmpty() || !text.startsWith(u"---") || !text.contains(*name))
        std::abort();
    for (const char32_t c : name->toUcs4()) {
        const auto category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
        if (!(QChar::isLetterOrNumber(c) || mark || c == u'-' || c == u'_' || c == 0x200C || c == 0x200D))
            std::abort();
    }
    return 0;
}
