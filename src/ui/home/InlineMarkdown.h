#pragma once

#include <QString>
#include <QUrl>

namespace tavrik {

// Inline Markdown as rich text (an HTML fragment for Qt's rich-text views):
// strong and emphasis with `**`/`__` and `*`/`_`, code spans, `[text](url)`,
// `<scheme:address>` and backslash escapes, by CommonMark's inline rules.
// Block syntax is not read ("# " and "- " stay as typed), marks that match
// nothing stay literal, and blanks and line breaks are kept as written. All
// text is escaped, so markup in the input shows as typed. Never fails.
//
// The texts come from screen contents, so a link is only a link for http and
// https, with its address as its tooltip; any other address stays plain text.
QString inlineMarkdown(const QString& text);

// Whether `url` may be opened from a link in shown text: http or https only.
bool isOpenableLink(const QUrl& url);

} // namespace tavrik
