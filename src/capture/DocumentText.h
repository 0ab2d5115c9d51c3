#pragma once

#include <QByteArray>
#include <QString>

namespace tavrik::DocumentReaders {

// What the file indexer makes of a document's bytes once they are read, kept
// apart from the file and archive readers so that it can be fuzzed alone.
// Each runs in time linear in its input: documents come from anywhere, and a
// pass reads one document after another on one thread.

// Script and style elements and tags become spaces, then the seven entities
// are replaced. Never longer than its input.
QString stripMarkup(QString text);
// Office Open XML or OpenDocument text: paragraph ends as line feeds, tabs as
// tabs, then the markup removed as by stripMarkup.
QString officeXMLText(QString xml);
// Rich Text Format: groups, control words, escapes and the ANSI code page.
QString rtfToText(const QByteArray& rtf);

} // namespace tavrik::DocumentReaders
