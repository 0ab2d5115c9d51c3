#include "agents/Plugins.h"

#include "common/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The manifest reader alone, so it can be checked on its own without the
// file system or processes.
namespace tavrik::Plugins {
namespace {

PluginFailure failure(const QString& message)
{
    return PluginFailure(message);
}

// Whole decimal numbers only, as a plain integer reader takes them: an
// optional sign, then digits and nothing else.
std::optional<long long> wholeNumber(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        at = 1;
    }
    if (at == text.size() || text.size() - at > 18)
        return std::nullopt;
    long long value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

bool validRun(const QString& run)
{
    if (run.isEmpty() || run.startsWith(u'/'))
        return false;
    const auto pieces = QStringView(run).split(u'/', Qt::SkipEmptyParts);
    return std::none_of(pieces.begin(), pieces.end(), [](QStringView piece) { return piece == u".."; });
}

} // namespace

Plugin parseManifest(const QString& text, const QString& slug, const QString& folder)
{
    const QString normalised = QString(text).replace(u"\r\n"_s, u"\n"_s);
    const QString frontMatterError = u"plugin.md must start with front matter between two --- lines."_s;
    if (!normalised.startsWith(u"---\n"))
        throw failure(frontMatterError);
    const qsizetype closing = normalised.indexOf(u"\n---", 4);
    if (closing < 0)
        throw failure(frontMatterError);

    Plugin plugin;
    plugin.slug = slug;
    plugin.name = slug;
    plugin.folder = folder;
    const QStringView frontMatter = QStringView(normalised).sliced(4, closing - 4);
    for (const QStringView piece : frontMatter.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = trimmedSpacesAndTabs(piece);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            throw failure(u"Line “"_s + line.toString() + u"” needs key: value."_s);
        const QString key = trimmedSpacesAndTabs(line.first(colon)).toString().toLower();
        const QString value = trimmedSpacesAndTabs(line.sliced(colon + 1)).toString();
        if (key == u"name") {
            plugin.name = value;
        } else if (key == u"description") {
            plugin.description = value;
        } else if (key == u"run") {
            plugin.run = value;
        } else if (key == u"timeout") {
            const auto seconds = wholeNumber(value.toLower().remove(u's'));
            if (!seconds || *seconds < 1)
                throw failure(u"timeout must be a number of seconds."_s);
            plugin.timeout = int(std::min<long long>(*seconds, 300));
        } else if (key != u"author" && key != u"version" && key != u"homepage") {
            throw failure(u"Unknown key “"_s + key + u"” in plugin.md."_s);
        }
    }
    if (!validRun(plugin.run))
        throw failure(u"run: must name a file inside the plugin folder, like run: main.sh"_s);
    if (plugin.description.isEmpty()) {
        const QStringView body = trimmedWhiteSpace(QStringView(normalised).sliced(closing + 4));
        const auto lines = body.split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            plugin.description = lines.front().toString();
    }
    return plugin;
}

} // namespace tavrik::Plugins
