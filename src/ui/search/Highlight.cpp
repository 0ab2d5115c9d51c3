#include "ui/search/Highlight.h"

#include "database/SearchHit.h"

namespace tavrik {

QString highlightTerms(const QString& snippet, const QColor& background)
{
    // Line breaks and runs of spaces survive the rich-text layout only as
    // their HTML forms.
    const auto escaped = [](QStringView text) {
        QString html = text.toString().toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
        return html;
    };
    const QString open = QStringLiteral("<span style=\"background-color:%1\">").arg(background.name(QColor::HexRgb));
    QString result;
    QStringView rest(snippet);
    while (true) {
        const qsizetype start = rest.indexOf(SearchHit::kMatchStart);
        if (start < 0) {
            result += escaped(rest);
            break;
        }
        result += escaped(rest.left(start));
        const QStringView after = rest.mid(start + 1);
        const qsizetype end = after.indexOf(SearchHit::kMatchEnd);
        if (end < 0) {
            result += escaped(after);
            break;
        }
        if (end > 0)
            result += open + escaped(after.left(end)) + QStringLiteral("</span>");
        rest = after.mid(end + 1);
    }
    return result;
}

} // namespace tavrik
