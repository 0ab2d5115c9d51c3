#include "ui/home/InlineMarkdown.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tavrik {
namespace {

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

// One piece of the parsed line: text as written, a code span, a run of
// emphasis marks, a link's opening bracket or the end of a link.
struct Token {
    enum class Kind { text, code, delimiter, bracket, linkEnd };
    Kind kind = Kind::text;
    QString text; // text and code: the content; bracket: the link's address once matched
    QChar mark; // delimiter: '*' or '_'
    int count = 0; // delimiter: marks not yet used
    int length = 0; // delimiter: marks in the run as written
    bool canOpen = false;
    bool canClose = false;
    bool active = true; // bracket: may still start a link
    bool isLink = false; // bracket: matched
    QString closes; // delimiter: tags before its remaining marks
    QString opens; // delimiter: tags after them
};

Token token(Token::Kind kind, QString text = QString())
{
    Token made;
    made.kind = kind;
    made.text = std::move(text);
    return made;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text)
    {
    }

    QString run()
    {
        parse();
        processEmphasis(-1);
        return render();
    }

private:
    void appendText(const QString& text)
    {
        if (!m_tokens.empty() && m_tokens.back().kind == Token::Kind::text)
            m_tokens.back().text += text;
        else
            m_tokens.push_back(token(Token::Kind::text, text));
    }

    // Puts the last token on the stack.
    void push()
    {
        const int entry = int(m_stack.size());
        m_stack.push_back(int(m_tokens.size()) - 1);
        m_live.push_back(true);
        m_previous.push_back(m_top);
        m_next.push_back(-1);
        if (m_top >= 0)
            m_next[m_top] = entry;
        m_top = entry;
        if (m_tokens.back().kind == Token::Kind::bracket)
            m_brackets.push_back(entry);
    }

    // Takes an entry off the stack. Entries keep their indexes, so the
    // floors of the emphasis search stay valid; the links skip dead ones.
    void remove(int entry)
    {
        if (!m_live[entry])
            return;
        m_live[entry] = false;
        const int previous = m_previous[entry];
        const int next = m_next[entry];
        if (previous >= 0)
            m_next[previous] = next;
        if (next >= 0)
            m_previous[next] = previous;
        if (m_top == entry)
            m_top = previous;
    }

    QChar at(qsizetype i) const { return i >= 0 && i < m_text.size() ? m_text[i] : QChar(u'\n'); }

    void parse()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == u'\\') {
                if (i + 1 < n && isAsciiPunctuation(m_text[i + 1])) {
                    appendText(QString(m_text[i + 1]));
                    i += 2;
                } else {
                    appendText(QStringLiteral("\\"));
                    ++i;
                }
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if (c == u'*' || c == u'_') {
                i = delimiterRun(i);
            } else if (c == u'[') {
                m_tokens.push_back(token(Token::Kind::bracket, QString()));
                push();
                ++i;
            } else if (c == u']') {
                i = closeBracket(i);
            } else if (c == u'<') {
                i = autolink(i);
            } else {
                qsizetype j = i + 1;
                while (j < n && !QStringView(u"\\`*_[]<").contains(m_text[j]))
                    ++j;
                appendText(m_text.mid(i, j - i));
                i = j;
            }
        }
    }

    qsizetype runLength(qsizetype i, QChar c) const
    {
        qsizetype j = i;
        while (j < m_text.size() && m_text[j] == c)
            ++j;
        return j - i;
    }

    // A run of n backticks up to the next run of exactly n; else the run is
    // literal.
    qsizetype codeSpan(qsizetype i)
    {
        const qsizetype open = runLength(i, u'`');
        qsizetype j = i + open;
        while (j < m_text.size()) {
            if (m_text[j] != u'`') {
                ++j;
                continue;
            }
            const qsizetype close = runLength(j, u'`');
            if (close == open) {
                QString content = m_text.mid(i + open, j - i - open);
                const bool allSpaces = std::all_of(content.begin(), content.end(), [](QChar ch) { return ch == u' '; });
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !allSpaces)
                    content = content.mid(1, content.size() - 2);
                m_tokens.push_back(token(Token::Kind::code, content));
                return j + close;
            }
            j += close;
        }
        appendText(m_text.mid(i, open));
        return i + open;
    }

    qsizetype delimiterRun(qsizetype i)
    {
        const QChar c = m_text[i];
        const qsizetype length = runLength(i, c);
        const QChar before = at(i - 1);
        const QChar after = at(i + length);
        const bool beforeSpace = before.isSpace();
        const bool afterSpace = after.isSpace();
        const bool beforePunct = isPunctuation(before);
        const bool afterPunct = isPunctuation(after);
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        Token run = token(Token::Kind::delimiter);
        run.mark = c;
        run.count = run.length = int(length);
        if (c == u'*') {
            run.canOpen = left;
            run.canClose = right;
        } else {
            run.canOpen = left && (!right || beforePunct);
            run.canClose = right && (!left || afterPunct);
        }
        m_tokens.push_back(run);
        push();
        return i + length;
    }

    // `<scheme:address>`: scheme of 2 to 32 letters, digits, "+", "." or "-"
    // after a letter; the address without blanks, controls or angle brackets.
    qsizetype autolink(qsizetype i)
    {
        qsizetype j = i + 1;
        const qsizetype n = m_text.size();
        if (j < n && m_text[j].isLetter() && m_text[j].unicode() < 128) {
            qsizetype k = j + 1;
            while (k < n && m_text[k].unicode() < 128 && (m_text[k].isLetterOrNumber() || QStringView(u"+.-").contains(m_text[k])))
                ++k;
            if (k - j >= 2 && k - j <= 32 && k < n && m_text[k] == u':') {
                qsizetype e = k + 1;
                while (e < n && m_text[e] != u'>' && m_text[e] != u'<' && m_text[e].unicode() > 0x20)
                    ++e;
                if (e < n && m_text[e] == u'>') {
                    const QString address = m_text.mid(j, e - j);
                    Token start = token(Token::Kind::bracket, address);
                    start.isLink = true;
                    m_tokens.push_back(start);
                    m_tokens.push_back(token(Token::Kind::text, address));
                    m_tokens.push_back(token(Token::Kind::linkEnd, address));
                    return e + 1;
                }
            }
        }
        appendText(QStringLiteral("<"));
        return i + 1;
    }

    // The link's address and where the link ends, for "(destination
    // "title")" right after a closing bracket.
    std::optional<std::pair<QString, qsizetype>> inlineLink(qsizetype i) const
    {
        const qsizetype n = m_text.size();
        if (i >= n || m_text[i] != u'(')
            return std::nullopt;
        qsizetype j = skipBlanks(i + 1, true);
        QString destination;
        if (j < n && m_text[j] == u'<') {
            ++j;
            while (j < n && m_text[j] != u'>') {
                if (m_text[j] == u'\n' || m_text[j] == u'<')
                    return std::nullopt;
                if (m_text[j] == u'\\' && j + 1 < n && isAsciiPunctuation(m_text[j + 1]))
                    ++j;
                destination += m_text[j++];
            }
            if (j >= n)
                return std::nullopt;
            ++j;
        } else {
            int depth = 0;
            while (j < n) {
                const QChar c = m_text[j];
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    break;
                if (c == u'\\' && j + 1 < n && isAsciiPunctuation(m_text[j + 1])) {
                    destination += m_text[j + 1];
                    j += 2;
                    continue;
                }
                if (c == u'(')
                    ++depth;
                if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                destination += c;
                ++j;
            }
            if (depth != 0)
                return std::nullopt;
        }
        const qsizetype afterDestination = j;
        j = skipBlanks(j, true);
        if (j < n && j > afterDestination && (m_text[j] == u'"' || m_text[j] == u'\'' || m_text[j] == u'(')) {
            const QChar close = m_text[j] == u'(' ? QChar(u')') : m_text[j];
            ++j;
            while (j < n && m_text[j] != close) {
                if (m_text[j] == u'\\' && j + 1 < n)
                    ++j;
                ++j;
            }
            if (j >= n)
                return std::nullopt;
            j = skipBlanks(j + 1, true);
        }
        if (j >= n || m_text[j] != u')')
            return std::nullopt;
        return std::pair{destination, j + 1};
    }

    // Blanks and at most one line break.
    qsizetype skipBlanks(qsizetype j, bool oneLineBreak) const
    {
        bool broke = false;
        while (j < m_text.size()) {
            const QChar c = m_text[j];
            if (c == u' ' || c == u'\t') {
                ++j;
            } else if (c == u'\n' && oneLineBreak && !broke) {
                broke = true;
                ++j;
            } else {
                break;
            }
        }
        return j;
    }

    qsizetype closeBracket(qsizetype i)
    {
        if (m_brackets.empty()) {
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        const int opener = m_brackets.back();
        m_brackets.pop_back();
        // Once a link is made, no earlier bracket may start one: no links
        // inside links.
        const auto link = opener >= m_activeFrom ? inlineLink(i + 1) : std::nullopt;
        if (!link) {
            remove(opener);
            appendText(QStringLiteral("]"));
            return i + 1;
        }
        processEmphasis(opener);
        remove(opener);
        Token& start = m_tokens[m_stack[opener]];
        start.isLink = true;
        start.text = link->first;
        m_tokens.push_back(token(Token::Kind::linkEnd, link->first));
        m_activeFrom = int(m_stack.size());
        return link->second;
    }

    // CommonMark's emphasis matching over the delimiters above `bottom` (an
    // index into the stack; -1 for all), which then leave the stack.
    void processEmphasis(int bottom)
    {
        // Lowest stack index worth searching for an opener, by mark, closer
        // length modulo 3 and whether the closer can open.
        int floors[2][3][2];
        for (auto& a : floors)
            for (auto& b : a)
                for (int& c : b)
                    c = bottom;

        for (int current = bottom + 1; current < int(m_stack.size()); ++current) {
            if (!m_live[current])
                continue;
            Token& closer = m_tokens[m_stack[current]];
            if (closer.kind != Token::Kind::delimiter || !closer.canClose)
                continue;
            int& floor = floors[closer.mark == u'*' ? 0 : 1][closer.length % 3][closer.canOpen ? 1 : 0];
            while (closer.count > 0) {
                int found = -1;
                for (int o = m_previous[current]; o > floor && o > bottom; o = m_previous[o]) {
                    const Token& opener = m_tokens[m_stack[o]];
                    if (opener.kind != Token::Kind::delimiter || opener.mark != closer.mark || !opener.canOpen)
                        continue;
                    const bool oddMatch = (opener.canClose || closer.canOpen) && (opener.length + closer.length) % 3 == 0
                        && !(opener.length % 3 == 0 && closer.length % 3 == 0);
                    if (!oddMatch) {
                        found = o;
                        break;
                    }
                }
                if (found < 0) {
                    floor = current - 1;
                    if (!closer.canOpen)
                        remove(current);
                    break;
                }
                Token& opener = m_tokens[m_stack[found]];
                const bool strong = opener.count >= 2 && closer.count >= 2;
                // Later matches lie further out: before the opener's earlier
                // tags and after the closer's.
                opener.opens.prepend(strong ? QStringLiteral("<b>") : QStringLiteral("<i>"));
                closer.closes.append(strong ? QStringLiteral("</b>") : QStringLiteral("</i>"));
                opener.count -= strong ? 2 : 1;
                closer.count -= strong ? 2 : 1;
                while (m_next[found] != current)
                    remove(m_next[found]);
                if (opener.count == 0)
                    remove(found);
                if (closer.count == 0)
                    remove(current);
            }
        }
        while (m_top > bottom)
            remove(m_top);
    }

    QString render() const
    {
        QString html;
        for (const Token& token : m_tokens) {
            switch (token.kind) {
            case Token::Kind::text:
                html += escaped(token.text);
                break;
            case Token::Kind::code:
                html += QStringLiteral("<code>") + escaped(token.text) + QStringLiteral("</code>");
                break;
            case Token::Kind::delimiter:
                html += token.closes;
                html += QString(token.count, token.mark);
                html += token.opens;
                break;
            case Token::Kind::bracket:
                if (!token.isLink) {
                    html += u'[';
                } else if (isOpenableLink(QUrl(token.text))) {
                    const QString href = escaped(QUrl(token.text).toString(QUrl::FullyEncoded));
                    html +=
                        QStringLiteral("<a href=\"") + href + QStringLiteral("\" title=\"") + escaped(token.text) + QStringLiteral("\">");
                }
                break;
            case Token::Kind::linkEnd:
                if (isOpenableLink(QUrl(token.text)))
                    html += QStringLiteral("</a>");
                break;
            }
        }
        return html;
    }

    const QString& m_text;
    std::vector<Token> m_tokens;
    std::vector<int> m_stack; // token indexes of brackets and emphasis runs, in text order
    std::vector<bool> m_live; // per stack entry: still on the stack
    std::vector<int> m_previous; // per stack entry: the live entry below it, or -1
    std::vector<int> m_next; // per stack entry: the live entry above it, or -1
    int m_top = -1; // the topmost live entry
    std::vector<int> m_brackets; // stack entries of the open brackets, innermost last
    int m_activeFrom = 0; // brackets at lower entries can no longer start a link
};

} // namespace

bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString inlineMarkdown(const QString& text)
{
    return QStringLiteral("<span style=\"white-space: pre-wrap;\">") + Parser(text).run() + QStringLiteral("</span>");
}

QString markdownHtml(const QString& text)
{
    static const QRegularExpression heading(QStringLiteral(R"(^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$)"));
    static const QRegularExpression bullet(QStringLiteral(R"(^ {0,3}[-*+][ \t]+(.*)$)"));
    static const QRegularExpression numbered(QStringLiteral(R"(^ {0,3}(\d{1,9})[.)][ \t]+(.*)$)"));
    enum class Block { none, paragraph, bullets, numbers };
    Block open = Block::none;
    QStringList paragraph;
    QString html;
    const auto close = [&] {
        if (open == Block::paragraph)
            html += QStringLiteral("<p>") + inlineMarkdown(paragraph.join(u'\n')) + QStringLiteral("</p>");
        else if (open == Block::bullets)
            html += QStringLiteral("</ul>");
        else if (open == Block::numbers)
            html += QStringLiteral("</ol>");
        paragraph.clear();
        open = Block::none;
    };
    const auto item = [&](Block list, const QString& content, const QString& start) {
        if (open != list) {
            close();
            html += list == Block::bullets ? QStringLiteral("<ul>")
                                           : (start == u"1" ? QStringLiteral("<ol>") : QStringLiteral("<ol start=\"%1\">").arg(start));
            open = list;
        }
        html += QStringLiteral("<li>") + inlineMarkdown(content) + QStringLiteral("</li>");
    };
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().isEmpty()) {
            close();
        } else if (const QRegularExpressionMatch match = heading.match(line); match.hasMatch()) {
            close();
            html += QStringLiteral("<p><b>") + inlineMarkdown(match.captured(1)) + QStringLiteral("</b></p>");
        } else if (const QRegularExpressionMatch match = bullet.match(line); match.hasMatch()) {
            item(Block::bullets, match.captured(1), {});
        } else if (const QRegularExpressionMatch match = numbered.match(line); match.hasMatch()) {
            item(Block::numbers, match.captured(2), QString::number(match.captured(1).toLongLong()));
        } else {
            if (open != Block::paragraph) {
                close();
                open = Block::paragraph;
            }
            paragraph.append(line);
        }
    }
    close();
    return html;
}

} // namespace tavrik
