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

// Markdown with its blocks as rich text too, for a body read as a document
// (a skill's how-to, a digest): "#" headings as bold lines, "- ", "* " and
// "+ " items and "1. " items as lists, blank lines between paragraphs; each
// block's text through inlineMarkdown, so the same escaping and the same
// links. Any other block syntax stays as typed.
QString markdownHtml(const QString& text);

// Whether `url` may be opened from a link in shown text: http or https only.
bool isOpenableLink(const QUrl& url);

} // namespace tavrik
