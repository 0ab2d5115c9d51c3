#include "models/Embedder.h"

#include "common/Text.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasLetter(QStringView text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return QChar::isLetter(char32_t(scalar)); });
}

} // namespace

Embedder::Embedder(InstalledLookup installed, EmbedFunction embed)
    : m_installed(std::move(installed))
    , m_embed(std::move(embed))
{
}

Embedder::Choice Embedder::configuredChoice() const
{
    std::lock_guard lock(m_choiceMutex);
    return m_choice;
}

void Embedder::setConfiguredChoice(const Choice& choice)
{
    std::lock_guard lock(m_choiceMutex);
    m_choice = choice;
}

Embedder::Choice Embedder::current() const
{
    Choice choice = configuredChoice();
    if (const std::optional<InstalledModel> installed = m_installed())
        choice.model = modelTag(installed->package);
    return choice;
}

std::optional<QString> Embedder::preparedText(const Item& item, const ModelPackage& package, bool passages)
{
    // Cut first, then trimmed: white space past the cut never counts.
    const QString body = trimmedWhiteSpace(graphemePrefix(item.text, kMaxTextCharacters)).toString();
    const QString title = trimmedWhiteSpace(item.title).toString();
    if (!hasLetter(body) && !hasLetter(title))
        return std::nullopt;
    if (!passages)
        return package.queryPrefix + body;
    QString text = package.passageTemplate;
    text.replace(u"{title}"_s, title.isEmpty() ? u"none"_s : title);
    text.replace(u"{text}"_s, body);
    return text;
}

std::optional<Embedder::Vectors> Embedder::embed(const QList<Item>& items, bool passages) const
{
    if (!configuredChoice().enabled)
        return std::nullopt;
    const std::optional<InstalledModel> installed = m_installed();
    if (!installed)
        return std::nullopt;

    QStringList texts;
    std::vector<qsizetype> itemOfText;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (std::optional<QString> text = preparedText(items[i], installed->package, passages)) {
            texts.append(*text);
            itemOfText.push_back(i);
        }
    }
    Vectors result(static_cast<std::size_t>(items.size()));
    if (texts.isEmpty())
        return result;

    std::optional<Vectors> answers = m_embed(installed->path, texts);
    if (!answers || answers->size() != static_cast<std::size_t>(texts.size()))
        return std::nullopt;
    for (std::size_t t = 0; t < answers->size(); ++t)
        result[static_cast<std::size_t>(itemOfText[t])] = std::move((*answers)[t]);
    return result;
}

std::optional<Embedder::Vector> Embedder::embedQuery(const QString& text) const
{
    std::optional<Vectors> vectors = embed({Item{{}, text}}, false);
    if (!vectors || vectors->empty())
        return std::nullopt;
    return std::move(vectors->front());
}

Embedder::Vector Embedder::normalize(Vector vector)
{
    float squares = 0;
    for (const float v : vector)
        squares += v * v;
    if (!(squares > 0))
        return vector;
    const float factor = 1.0f / std::sqrt(squares);
    for (float& v : vector)
        v *= factor;
    return vector;
}

} // namespace tavrik
