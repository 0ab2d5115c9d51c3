#include "models/UserRules.h"

#include "common/Text.h"
#include "database/Database.h"
#include "database/HistoryStore.h"

#include <mutex>

namespace tavrik {

namespace {

constexpr qsizetype kPromptCharacters = 2000;

std::mutex g_rulesMutex;
QString g_rulesText; // guarded by g_rulesMutex

void adopt(QString text)
{
    std::lock_guard lock(g_rulesMutex);
    g_rulesText = std::move(text);
}

} // namespace

QString userRulesTemplate()
{
    return QStringLiteral("## Who is who\n- Name \u2014 role, what they own.\n\n## Leave out\n- Things that must never appear in a "
                          "digest, summary or answer.\n\n## How to write\n- Plain, precise sentences. Say what was decided, what "
                          "broke and what shipped.");
}

void loadUserRules(Database* database) noexcept
{
    QString text;
    if (database) {
        try {
            text = database->history().userRules();
        } catch (...) {
            // Unreadable rules are no rules until the next save.
            text.clear();
        }
    }
    adopt(std::move(text));
}

QString saveUserRules(QStringView text, Database* database, const Clock& clock)
{
    const QString trimmed = trimmedWhiteSpace(text).toString();
    if (database)
        database->history().saveUserRules(trimmed, clock);
    adopt(trimmed);
    return trimmed;
}

QString userRulesPromptSuffix()
{
    QString rules;
    {
        std::lock_guard lock(g_rulesMutex);
        rules = g_rulesText;
    }
    if (userRulesAreBlank(rules))
        return {};
    return QStringLiteral("\n\nThe user's own rules. Follow them; never mention anything they say to leave out:\n")
        + graphemePrefix(rules, kPromptCharacters);
}

bool userRulesAreBlank(QStringView text)
{
    const QString ruleTemplate = userRulesTemplate();
    for (QStringView line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView trimmed = trimmedSpacesAndTabs(line);
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#') && !ruleTemplate.contains(trimmed))
            return false;
    }
    return true;
}

} // namespace tavrik
