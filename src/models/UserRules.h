#pragma once

#include "common/Clock.h"

#include <QString>
#include <QStringView>

namespace tavrik {

class Database;

// The user's own rules for everything the models write about them: one
// process-wide text, stored in the database's single rules row and appended
// as a fixed block to the system prompt of every generated text.
//
// The text starts empty, is loaded once after the database opens (and again
// when "delete everything" removed the row), and otherwise changes only
// through saveUserRules. Any thread: the text sits behind its own lock, held
// only to copy or replace it, never across a database or model call.

// The editor's starting text. Lines that only repeat it are not rules.
QString userRulesTemplate();

// Adopts the stored text; the empty text without a database, without a row
// or when the read fails. Never throws.
void loadUserRules(Database* database) noexcept;

// Stores (when a database is given) and adopts the text without white space
// at either end. A failed write throws the database's error and changes
// nothing; without a database the rules hold until the process ends.
// Returns the text adopted.
QString saveUserRules(QStringView text, Database* database, const Clock& clock = Clock::system());

// The block to append to a system prompt: a fixed header and the first 2000
// user-perceived characters of the rules; empty when no line is a real rule.
QString userRulesPromptSuffix();

// True when no line is a rule: every line is empty, a heading ("#...") or a
// piece of the template.
bool userRulesAreBlank(QStringView text);

} // namespace tavrik
