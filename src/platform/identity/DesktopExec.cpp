#include "platform/identity/DesktopExec.h"

namespace tavrik {

namespace {

// Characters that mean something to a shell and so must stand inside quotes.
bool reserved(QChar c)
{
    return QStringView(u"\n\"'\\><~|&;$*?#()`").contains(c);
}

std::optional<QStringList> splitWords(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'\\') {
                if (i + 1 >= exec.size() || !QStringView(u"\"`$\\").contains(exec.at(i + 1)))
                    return std::nullopt;
                word += exec.at(++i);
            } else if (c == u'"') {
                inQuotes = false;
            } else if (c == u'`' || c == u'$') {
                return std::nullopt; // a shell would substitute here
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            inQuotes = true;
            inWord = true;
        } else if (reserved(c)) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

bool removedCode(QChar code)
{
    // Files and URLs (nothing is opened here) and the deprecated codes.
    return QStringView(u"fFuUdDnNvm").contains(code);
}

} // namespace

std::optional<QStringList> desktopExecArguments(const QString& exec, const DesktopExecFields& fields)
{
    const std::optional<QStringList> words = splitWords(exec);
    if (!words)
        return std::nullopt;
    QStringList arguments;
    for (const QString& text : *words) {
        // A code standing alone is replaced by whole arguments, or by none.
        if (text.size() == 2 && text.at(0) == u'%' && text.at(1) != u'%') {
            const QChar code = text.at(1);
            if (removedCode(code))
                continue;
            if (code == u'i') {
                if (!fields.icon.isEmpty())
                    arguments << QStringLiteral("--icon") << fields.icon;
                continue;
            }
            if (code != u'c' && code != u'k')
                return std::nullopt;
            const QString& value = code == u'c' ? fields.name : fields.filePath;
            if (!value.isEmpty())
                arguments << value;
            continue;
        }
        QString argument;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != u'%') {
                argument += text.at(i);
                continue;
            }
            if (++i >= text.size())
                return std::nullopt;
            const QChar code = text.at(i);
            if (code == u'%')
                argument += u'%';
            else if (code == u'c')
                argument += fields.name;
            else if (code == u'k')
                argument += fields.filePath;
            else if (!removedCode(code))
                return std::nullopt; // %i inside a word, or an unknown code
        }
        // A word made only of removed codes leaves no empty argument behind;
        // a quoted empty word ("") is an argument of its own.
        if (!argument.isEmpty() || text.isEmpty())
            arguments << argument;
    }
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

} // namespace tavrik
