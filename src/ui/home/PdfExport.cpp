#include "ui/home/PdfExport.h"

#include "common/Text.h"
#include "ui/home/HomeText.h"

#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace tavrik {
namespace {

QTextCharFormat charFormat(qreal pointSize, int weight, const QColor& colour = QColor(0x1F, 0x1A, 0x16))
{
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(weight);
    format.setForeground(colour);
    return format;
}

QTextBlockFormat blockFormat(qreal topMargin, qreal bottomMargin = 0)
{
    QTextBlockFormat format;
    format.setTopMargin(topMargin);
    format.setBottomMargin(bottomMargin);
    return format;
}

} // namespace

std::unique_ptr<QTextDocument> pdfDocument(const QString& title, const QString& subtitle, const QString& body, const QDateTime& exportedAt,
                                           const QLocale& locale)
{
    auto document = std::make_unique<QTextDocument>();
    document->setMetaInformation(QTextDocument::DocumentTitle, title);
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    const QColor secondary(0x5C, 0x54, 0x4E);

    cursor.setBlockFormat(blockFormat(0, 2));
    cursor.insertText(title, charFormat(20, QFont::Bold));
    cursor.insertBlock(blockFormat(0, 14));
    cursor.insertText(subtitle, charFormat(10, QFont::Normal, secondary));

    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    QTextList* list = nullptr;
    for (const QString& raw : body.split(u'\n')) {
        const QString line = raw.trimmed();
        QTextBlockFormat paragraph = blockFormat(0, 4);
        if (line.isEmpty()) {
            list = nullptr;
            cursor.insertBlock(blockFormat(0, 0), charFormat(4, QFont::Normal));
            continue;
        }
        if (line.startsWith(u'#')) {
            list = nullptr;
            QString heading = line;
            while (heading.startsWith(u'#'))
                heading.remove(0, 1);
            cursor.insertBlock(blockFormat(8, 4));
            cursor.insertText(heading.trimmed(), charFormat(14, QFont::Bold));
        } else if (line.size() > 4 && line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**"))) {
            list = nullptr;
            cursor.insertBlock(blockFormat(6, 2));
            cursor.insertText(line.mid(2, line.size() - 4), charFormat(11, QFont::Bold));
        } else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))
                   || line.startsWith(QStringLiteral("\u2022 "))) {
            cursor.insertBlock(paragraph);
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(bullets);
            cursor.insertText(line.mid(2).trimmed(), charFormat(11, QFont::Normal));
        } else {
            list = nullptr;
            cursor.insertBlock(paragraph);
            cursor.insertText(line, charFormat(11, QFont::Normal));
        }
    }

    cursor.insertBlock(blockFormat(18));
    const QDateTime local = exportedAt.toLocalTime();
    cursor.insertText(QStringLiteral("Exported from Tavrik on ") + locale.toString(local.date(), abbreviatedDateFormat(locale)) + u' '
                          + locale.toString(local.time(), QLocale::ShortFormat),
                      charFormat(9, QFont::Normal, secondary));
    return document;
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
    if (!path || path->isEmpty())
        return std::nullopt;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tavrik"));
        std::unique_ptr<QTextDocument> copy(document.clone());
        copy->print(&writer);
    }
    if (file.error() != QFileDevice::NoError || !file.commit())
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace tavrik
