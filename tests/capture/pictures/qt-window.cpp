// A Qt widgets window for make-pictures: the lines of a file as labels in a
// group and a line edit, in the default interface font, titled as asked.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    auto* layout = new QVBoxLayout(&window);
    auto* group = new QGroupBox(QStringLiteral("Details"));
    auto* inner = new QVBoxLayout(group);
    for (int i = 0; i + 1 < lines.size(); ++i)
        inner->addWidget(new QLabel(lines[i]));
    layout->addWidget(group);
    auto* edit = new QLineEdit(lines.value(lines.size() - 1));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->text()) + 24);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("Close")), 0, Qt::AlignRight);
    window.move(40, 40);
    window.show();
    return app.exec();
}
