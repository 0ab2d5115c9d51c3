#pragma once

// Pictures of real windows (terminals of several sizes and fonts, a dialog, a
// browser page, a whole 1080p screen) taken on an Xvfb desktop with openbox,
// kept under tests/capture/pictures with what each shows. The recognition
// test and the extraction benchmark read them; the target that uses this
// header defines TAVRIK_WINDOW_PICTURES_DIR.

#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace tavrik::test {

struct WindowPicture {
    QString name;
    QImage image; // 32-bit RGB
    QRect client; // the window's client area in the picture
    QStringList words; // shown in it, letters only
    QString search; // one of them that capture must find
};

// Empty when the folder or its list cannot be read.
inline std::vector<WindowPicture> windowPictures()
{
    const QString folder = QStringLiteral(TAVRIK_WINDOW_PICTURES_DIR);
    QFile list(folder + QStringLiteral("/windows.json"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    std::vector<WindowPicture> pictures;
    const nlohmann::json json = nlohmann::json::parse(list.readAll().toStdString());
    for (const nlohmann::json& entry : json.at("pictures")) {
        WindowPicture picture;
        picture.name = QString::fromStdString(entry.at("file").get<std::string>());
        picture.image = QImage(folder + u'/' + picture.name).convertToFormat(QImage::Format_RGB32);
        const auto client = entry.at("client").get<std::vector<int>>();
        picture.client = QRect(client.at(0), client.at(1), client.at(2), client.at(3));
        picture.words = QString::fromStdString(entry.at("words").get<std::string>()).split(u' ', Qt::SkipEmptyParts);
        picture.search = QString::fromStdString(entry.at("search").get<std::string>());
        if (picture.image.isNull())
            return {};
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// The letter-only words of a recognised text, lower-cased.
inline QSet<QString> wordsOf(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("\\p{L}+"));
    QSet<QString> words;
    for (auto it = letters.globalMatch(text.toLower()); it.hasNext();)
        words.insert(it.next().captured());
    return words;
}

// How many of `words` the recognised text holds.
inline int wordsFound(const QString& text, const QStringList& words)
{
    const QSet<QString> found = wordsOf(text);
    int count = 0;
    for (const QString& word : words)
        count += found.contains(word.toLower()) ? 1 : 0;
    return count;
}

} // namespace tavrik::test
