#include "ui/home/PdfExport.h"

#include "common/DateText.h"
#include "common/Text.h"
#include "database/Records.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace tavrik {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// Fixed colours, as on paper: not the window's palette.
const QColor kBlack(0, 0, 0);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kDarkGrey(0x55, 0x55, 0x55);

// The Helvetica face as fontconfig resolves it (a metric twin on Linux), or
// the default sans when it names none; and the monospaced face of transcript
// times, when installed.
struct PdfFaces {
    QString sans;
    std::optional<QString> mono;

    static const PdfFaces& shared()
    {
        static const PdfFaces faces = [] {
            PdfFaces found;
            QFont helvetica(QStringLiteral("Helvetica"));
            helvetica.setStyleHint(QFont::SansSerif);
            found.sans = QFontInfo(helvetica).family();
            const QString mono = QStringLiteral("DejaVu Sans Mono");
            if (QFontDatabase::families().contains(mono))
                found.mono = mono;
            return found;
        }();
        return faces;
    }
};

enum class Weight { Regular, Semibold, Bold };

// Semibold and bold share the bold face, as the PDF's faces have no semibold.
QTextCharFormat pdfFont(qreal size, Weight weight, const QColor& colour = kBlack, bool italic = false)
{
    QTextCharFormat format;
    format.setFontFamilies({PdfFaces::shared().sans});
    format.setFontPointSize(size);
    format.setFontWeight(weight == Weight::Regular ? QFont::Normal : QFont::Bold);
    format.setFontItalic(italic);
    format.setForeground(colour);
    return format;
}

QTextBlockFormat spacing(qreal before, qreal after)
{
    QTextBlockFormat format;
    format.setTopMargin(before);
    format.setBottomMargin(after);
    return format;
}

// Appends blocks in order; each block is one paragraph of the document.
class PdfBuilder {
public:
    explicit PdfBuilder(const QString& title)
        : m_document(std::make_unique<QTextDocument>())
        , m_cursor(m_document.get())
    {
        m_document->setMetaInformation(QTextDocument::DocumentTitle, title);
        m_document->setDocumentMargin(0);
        m_document->setUseDesignMetrics(true);
        QFont font(PdfFaces::shared().sans);
        font.setPointSizeF(11);
        m_document->setDefaultFont(font);
    }

    QTextCursor& block(const QTextBlockFormat& format, const QTextCharFormat& charFormat)
    {
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(charFormat);
            m_first = false;
        } else {
            m_cursor.insertBlock(format, charFormat);
        }
        return m_cursor;
    }

    void title(const QString& text) { block(QTextBlockFormat(), pdfFont(20, Weight::Bold)).insertText(text, pdfFont(20, Weight::Bold)); }

    void meta(const QString& text)
    {
        const QTextCharFormat format = pdfFont(10, Weight::Regular, kGrey);
        block(spacing(0, 14), format).insertText(text, format);
    }

    void heading(const QString& text)
    {
        const QTextCharFormat format = pdfFont(13, Weight::Semibold);
        block(spacing(12, 5), format).insertText(text, format);
    }

    // The text split at every "**": second, fourth, … pieces semibold.
    void inlineBold(const QString& text)
    {
        const QStringList pieces = text.split(QStringLiteral("**"));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].isEmpty())
                m_cursor.insertText(pieces[i], pdfFont(11, i % 2 ? Weight::Semibold : Weight::Regular));
        }
    }

    // A hanging paragraph starts "•\t"; its wrapped lines align with the tab.
    void paragraph(const QString& text, bool hanging, bool bold = true)
    {
        QTextBlockFormat format = spacing(0, 4);
        format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        if (hanging) {
            format.setTabPositions({QTextOption::Tab(14, QTextOption::LeftTab)});
            format.setLeftMargin(14);
            format.setTextIndent(-14);
        }
        const QTextCharFormat regular = pdfFont(11, Weight::Regular);
        block(format, regular);
        if (hanging)
            m_cursor.insertText(QStringLiteral("\u2022\t"), regular);
        if (bold)
            inlineBold(text);
        else
            m_cursor.insertText(text, regular);
    }

    void section(const QString& title, const QStringList& items, bool bulleted)
    {
        heading(title);
        for (const QString& item : items)
            paragraph(item, bulleted, false);
    }

    void gap() { block(QTextBlockFormat(), pdfFont(6, Weight::Regular)); }

    void transcriptLine(const QString& time, const QString& speaker, const QString& text, const std::optional<QString>& translation)
    {
        const PdfFaces& faces = PdfFaces::shared();
        QTextCharFormat timeFormat = pdfFont(faces.mono ? 8.5 : 9, Weight::Regular, kGrey);
        if (faces.mono)
            timeFormat.setFontFamilies({*faces.mono});
        block(transcriptParagraphStyle(), timeFormat);
        m_cursor.insertText(time + u'\t', timeFormat);
        m_cursor.insertText(speaker + u'\t', pdfFont(10, Weight::Semibold));
        m_cursor.insertText(text, pdfFont(10.5, Weight::Regular));
        if (translation) {
            const QTextCharFormat italic = pdfFont(10, Weight::Regular, kDarkGrey, true);
            block(transcriptParagraphStyle(), italic).insertText(QStringLiteral("\t\t") + *translation, italic);
        }
    }

    void footer(const PdfContext& context)
    {
        const QTextCharFormat format = pdfFont(8.5, Weight::Regular, kGrey);
        block(spacing(18, 0), format)
            .insertText(QStringLiteral("Exported from Tavrik on ") + abbreviatedDateTimeText(context.now, context.locale, context.timeZone)
                            + QStringLiteral(". Written on this computer; check names, numbers and dates against the recording."),
                        format);
    }

    std::unique_ptr<QTextDocument> take() { return std::move(m_document); }

private:
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    bool m_first = true;
};

// Qt measures tab stops and line distances against the screen's dots per
// inch and scales them to the paint device's, while margins and indents are
// taken in device units. The factor, read from a probe tab stop, lets the
// document's stops stay in points like everything else.
qreal tabScale(QPaintDevice* device)
{
    constexpr qreal kProbe = 100;
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.documentLayout()->setPaintDevice(device);
    QTextBlockFormat format;
    format.setTabPositions({QTextOption::Tab(kProbe, QTextOption::LeftTab)});
    QTextCursor cursor(&probe);
    cursor.setBlockFormat(format);
    cursor.insertText(QStringLiteral("\tx"));
    probe.documentLayout()->documentSize();
    const QTextLayout* layout = probe.firstBlock().layout();
    if (!layout || layout->lineCount() == 0)
        return 1;
    const qreal x = layout->lineAt(0).cursorToX(1);
    return x > 0 ? x / kProbe : 1;
}

void scaleTabsAndLineDistances(QTextDocument& document, qreal scale)
{
    if (qFuzzyCompare(scale, 1))
        return;
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        QList<QTextOption::Tab> tabs = format.tabPositions();
        const bool distance = format.lineHeightType() == QTextBlockFormat::LineDistanceHeight;
        if (tabs.isEmpty() && !distance)
            continue;
        for (QTextOption::Tab& tab : tabs)
            tab.position /= scale;
        format.setTabPositions(tabs);
        if (distance)
            format.setLineHeight(format.lineHeight() / scale, QTextBlockFormat::LineDistanceHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

QString localPath(const QString& destination)
{
    const QUrl url(destination);
    return url.isLocalFile() ? url.toLocalFile() : destination;
}

} // namespace

std::unique_ptr<QTextDocument> itemPDF(const QString& title, const QString& meta, const QString& body, const PdfContext& context)
{
    PdfBuilder pdf(title);
    pdf.title(title);
    pdf.meta(meta);
    const QString stars = QStringLiteral("**");
    for (const QString& raw : body.split(u'\n')) {
        const QString line = trimmedSpacesAndTabs(raw).toString();
        if (line.isEmpty()) {
            pdf.gap();
        } else if (line.startsWith(u'#')) {
            qsizetype start = 0;
            qsizetype end = line.size();
            while (start < end && (line[start] == u'#' || line[start] == u' '))
                ++start;
            while (end > start && (line[end - 1] == u'#' || line[end - 1] == u' '))
                --end;
            pdf.heading(line.mid(start, end - start));
        } else if (line.size() > 4 && line.startsWith(stars) && line.endsWith(stars)) {
            pdf.heading(line.mid(2, line.size() - 4));
        } else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))
                   || line.startsWith(QStringLiteral("\u2022 "))) {
            pdf.paragraph(line.mid(2), true);
        } else {
            pdf.paragraph(line, false);
        }
    }
    pdf.footer(context);
    return pdf.take();
}

QString meetingPdfMeta(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines, const PdfContext& context)
{
    const QDateTime start = meeting.startedAt.toTimeZone(context.timeZone);
    QString meta = context.locale.toString(start.date(), QLocale::LongFormat) + QStringLiteral(", ")
        + context.locale.toString(start.time(), QLocale::ShortFormat);
    if (meeting.endedAt) {
        const qint64 minutes = std::max<qint64>(1, meeting.startedAt.secsTo(*meeting.endedAt) / 60);
        meta += kSeparator + QString::number(minutes) + QStringLiteral(" min");
    }
    if (!lines.isEmpty()) {
        const QMap<QString, QString> names = meeting.speakerNameMap();
        QSet<QString> labels;
        QStringList speakers;
        for (const TranscriptSegment& line : lines) {
            if (labels.contains(line.speaker))
                continue;
            labels.insert(line.speaker);
            const QString name = MeetingRecord::speakerDisplayName(line.speaker, names);
            if (!speakers.contains(name))
                speakers.append(name);
        }
        speakers.sort();
        meta += kSeparator + speakers.join(QStringLiteral(", "));
    }
    return meta;
}

std::unique_ptr<QTextDocument> meetingPDF(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                                          const QHash<std::int64_t, QString>& translations, const PdfContext& context)
{
    const QString title = meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
    PdfBuilder pdf(title);
    pdf.title(title);
    pdf.meta(meetingPdfMeta(meeting, lines, context));
    if (meeting.summary && !meeting.summary->isEmpty())
        pdf.section(QStringLiteral("Summary"), {*meeting.summary}, false);
    if (const QStringList decisions = pdfListLines(meeting.decisions); !decisions.isEmpty())
        pdf.section(QStringLiteral("Decisions"), decisions, true);
    if (QStringList actions = pdfListLines(meeting.actionItems); !actions.isEmpty()) {
        for (QString& item : actions)
            item.prepend(QStringLiteral("\u2610 "));
        pdf.section(QStringLiteral("Action items"), actions, false);
    }
    if (!lines.isEmpty()) {
        pdf.heading(QStringLiteral("Transcript"));
        const QMap<QString, QString> names = meeting.speakerNameMap();
        QHash<QString, QString> shownNames;
        for (const TranscriptSegment& line : lines) {
            auto name = shownNames.constFind(line.speaker);
            if (name == shownNames.constEnd())
                name = shownNames.insert(line.speaker, MeetingRecord::speakerDisplayName(line.speaker, names));
            std::optional<QString> translation;
            if (line.id) {
                if (auto found = translations.constFind(*line.id); found != translations.constEnd())
                    translation = *found;
            }
            pdf.transcriptLine(context.locale.toString(line.at.toTimeZone(context.timeZone).time(), QLocale::ShortFormat), *name, line.text,
                               translation);
        }
    }
    pdf.footer(context);
    return pdf.take();
}

QStringList pdfListLines(const std::optional<QString>& text)
{
    QStringList items;
    if (!text)
        return items;
    for (const QString& raw : text->split(u'\n', Qt::SkipEmptyParts)) {
        QString line = trimmedSpacesAndTabs(raw).toString();
        if (line.startsWith(QStringLiteral("- ")))
            line.remove(0, 2);
        if (!line.isEmpty())
            items.append(line);
    }
    return items;
}

QTextBlockFormat transcriptParagraphStyle()
{
    QTextBlockFormat format = spacing(0, 5);
    format.setTabPositions({QTextOption::Tab(44, QTextOption::LeftTab), QTextOption::Tab(120, QTextOption::LeftTab)});
    format.setLeftMargin(120);
    format.setTextIndent(-120);
    format.setLineHeight(1.5, QTextBlockFormat::LineDistanceHeight);
    return format;
}

QString pdfFileName(const QString& suggestedName)
{
    QString name = suggestedName;
    for (QChar& c : name) {
        if (QStringView(u"/\\:?%*|\"<>").contains(c))
            c = u' ';
    }
    name = trimmedWhiteSpace(name).toString();
    if (name.isEmpty())
        name = QStringLiteral("Tavrik");
    return graphemePrefix(name, 120) + QStringLiteral(".pdf");
}

bool writePDF(const QTextDocument& source, const QString& destination)
{
    const QString path = localPath(destination);
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // 72 dots per inch: one device unit is one point, so the tab stops,
        // indents and spacings of the document are points on paper.
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPdfPaperWidth, kPdfPaperHeight), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(kPdfMargin, kPdfMargin, kPdfMargin, kPdfMargin), QPageLayout::Point));
        writer.setTitle(source.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tavrik"));

        const std::unique_ptr<QTextDocument> document(source.clone());
        scaleTabsAndLineDistances(*document, tabScale(&writer));
        document->documentLayout()->setPaintDevice(&writer);
        // The layout breaks pages: a line that would cross a page's end
        // moves to the next page.
        const QSizeF page(kPdfPaperWidth - 2 * kPdfMargin, kPdfPaperHeight - 2 * kPdfMargin);
        document->setPageSize(page);

        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        // Line by line, each on the one page the layout put it on: the
        // layout's own drawing paints a block split across pages whole on
        // both (clipped, but text tools would read it twice).
        document->documentLayout()->documentSize(); // lays everything out
        int pageIndex = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QTextLayout* layout = block.layout();
            if (!layout)
                continue;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int linePage = int((layout->position().y() + line.y() + 0.5) / page.height());
                while (pageIndex < linePage) {
                    writer.newPage();
                    ++pageIndex;
                }
                line.draw(&painter, layout->position() - QPointF(0, pageIndex * page.height()));
            }
        }
        if (!painter.end())
            return false;
    }
    // A short write (a full disk) shows only when the buffer is flushed.
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        return false;
    return QFileInfo(path).isFile();
}

PdfSaveDialog pdfSaveDialog(QWidget* parent)
{
    return [parent](const QString& fileName, const QString& message) -> std::optional<QString> {
        // Qt's own dialog, so the message can stand in it.
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(fileName);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(message, &dialog);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, -1);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

std::optional<QUrl> exportPDF(const QTextDocument& document, const QString& suggestedName, const PdfSaveDialog& dialog)
{
    const std::optional<QString> path = dialog(pdfFileName(suggestedName), kPdfExportMessage);
    if (!path || path->isEmpty() || !writePDF(document, *path))
        return std::nullopt;
    return QUrl::fromLocalFile(localPath(*path));
}

std::optional<QUrl> exportMeetingPDF(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                                     const QHash<std::int64_t, QString>& translations, const QString& suggestedName,
                                     const std::optional<QString>& destination, const PdfSaveDialog& dialog, const PdfContext& context)
{
    const std::unique_ptr<QTextDocument> document = meetingPDF(meeting, lines, translations, context);
    if (!destination)
        return exportPDF(*document, suggestedName, dialog);
    if (!writePDF(*document, *destination))
        return std::nullopt;
    return QUrl::fromLocalFile(localPath(*destination));
}

} // namespace tavrik
