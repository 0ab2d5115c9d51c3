#pragma once

// Pictures of real windows (terminals of several sizes and fonts, a dialog, a
// browser page, a whole 1080p screen) taken on an Xvfb desktop with openbox,
// kept under tests/capture/pictures with what each shows; and pictures of
// windows showing identifiers beside words (texts.json, taken by
// make-pictures there). The recognition test and the extraction benchmark
// read them; the target that uses this header defines
// TAVRIK_WINDOW_PICTURES_DIR.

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

// A window's client area showing identifiers beside dictionary words.
struct SearchPicture {
    QString name;
    QString kind; // the program, font and size
    QImage image; // 32-bit RGB, the client area only
    QStringList lines; // exactly as shown
    QSet<QString> identifiers; // tokens of the lines that are identifiers; the others are words
};

// Empty when the folder or its list cannot be read.
inline std::vector<SearchPicture> searchPictures()
{
    const QString folder = QStringLiteral(TAVRIK_WINDOW_PICTURES_DIR);
    QFile list(folder + QStringLiteral("/texts.json"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    std::vector<SearchPicture> pictures;
    const nlohmann::json json = nlohmann::json::parse(list.readAll().toStdString());
    for (const nlohmann::json& entry : json.at("pictures")) {
        SearchPicture picture;
        picture.name = QString::fromStdString(entry.at("file").get<std::string>());
        picture.kind = QString::fromStdString(entry.at("kind").get<std::string>());
        picture.image = QImage(folder + u'/' + picture.name).convertToFormat(QImage::Format_RGB32);
        for (const std::string& line : entry.at("lines").get<std::vector<std::string>>())
            picture.lines.append(QString::fromStdString(line));
        for (const std::string& token : entry.at("identifiers").get<std::vector<std::string>>())
            picture.identifiers.insert(QString::fromStdString(token));
        if (picture.image.isNull())
            return {};
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Tokens of a picture read exactly: the same characters, case included,
// between spaces; quotes, brackets and trailing punctuation around a token
// do not count against it.
struct ExactReading {
    int words = 0;
    int wordsRead = 0;
    int identifiers = 0;
    int identifiersRead = 0;
    QStringList missed;

    ExactReading& operator+=(const ExactReading& other)
    {
        words += other.words;
        wordsRead += other.wordsRead;
        identifiers += other.identifiers;
        identifiersRead += other.identifiersRead;
        missed += other.missed;
        return *this;
    }
    double wordsPercent() const { return words ? 100.0 * wordsRead / words : 100.0; }
    double identifiersPercent() const { return identifiers ? 100.0 * identifiersRead / identifiers : 100.0; }
};

inline ExactReading readExactly(const SearchPicture& picture, const QString& text)
{
    static const QRegularExpression around(QStringLiteral("^[\"'`(\\[{<|]+|[\"'`)\\]}>|,;:.]+$"));
    QSet<QString> read;
    for (QString token : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        read.insert(token.remove(around));
    ExactReading result;
    for (const QString& line : picture.lines) {
        for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
            const bool identifier = picture.identifiers.contains(token);
            const bool found = read.contains(token);
            (identifier ? result.identifiers : result.words) += 1;
            (identifier ? result.identifiersRead : result.wordsRead) += found ? 1 : 0;
            if (!found)
                result.missed << token;
        }
    }
    return result;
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
