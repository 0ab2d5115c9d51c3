#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// What the field codes of an Exec line stand for.
struct DesktopExecFields {
    QString icon; // %i: "--icon <Icon>", dropped without an icon
    QString name; // %c: the entry's (translated) Name
    QString filePath; // %k: the .desktop file
};

// The argument list of a desktop entry's Exec line (its value escapes already
// undone), read the way the desktop entry format defines it: words split at
// blanks, an argument in double quotes may hold blanks and the escapes \" \`
// \$ \\, %% is a percent sign, and the file and URL codes (%f %F %u %U) are
// removed because nothing is opened with the application. Deprecated codes
// are removed too.
//
// Nothing is interpreted as a shell would: a line that only a shell could
// run as its author meant (an unquoted $, |, ;, ', a backslash, an unbalanced
// quote, an unknown field code) gives nothing, as does a line with no program.
std::optional<QStringList> desktopExecArguments(const QString& exec, const DesktopExecFields& fields = {});

} // namespace tavrik
