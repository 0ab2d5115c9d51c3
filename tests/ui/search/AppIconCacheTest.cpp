// App icons and names from a private applications folder and icon theme,
// offscreen (its own main: theme icons need a QGuiApplication).
#include "ui/search/AppIconCache.h"

#include "platform/identity/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace tavrik {
namespace {

class AppIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A theme holding the app's icon, the generic one and the pseudo ids' icons.
        const QString theme = m_dir.filePath(u"icons/test"_s);
        ASSERT_TRUE(QDir().mkpath(theme + u"/32x32/apps"_s));
        writeFile(theme + u"/index.theme"_s, "[Icon Theme]\nName=Test\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        for (const QString& name : {u"alpha"_s, u"application-x-executable"_s, u"audio-input-microphone"_s, u"text-x-generic"_s})
            ASSERT_TRUE(square(Qt::blue).save(theme + u"/32x32/apps/"_s + name + u".png"_s));
        m_betaIcon = m_dir.filePath(u"beta.png"_s);
        ASSERT_TRUE(square(Qt::red).save(m_betaIcon));
        QIcon::setThemeSearchPaths({m_dir.filePath(u"icons"_s)});
        QIcon::setThemeName(u"test"_s);

        m_applications = m_dir.filePath(u"applications"_s);
        ASSERT_TRUE(QDir().mkpath(m_applications));
        writeAlpha("Alpha", "Alfa");
        writeFile(m_applications + u"/beta.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Beta\nExec=beta\nIcon=" + m_betaIcon.toUtf8() + "\n");
        // Localised names are picked when the folders are read.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        m_index = std::make_shared<DesktopEntryIndex>(QStringList{m_applications});
        m_cache = std::make_unique<AppIconCache>(m_index);
    }

    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static QImage square(Qt::GlobalColor color)
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void writeAlpha(const QByteArray& name, const QByteArray& turkishName)
    {
        writeFile(m_applications + u"/org.example.Alpha.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nName[tr]=" + turkishName + "\nExec=alpha\nIcon=alpha\n");
    }

    QTemporaryDir m_dir;
    QString m_applications;
    QString m_betaIcon;
    std::shared_ptr<DesktopEntryIndex> m_index;
    std::unique_ptr<AppIconCache> m_cache;
};

TEST_F(AppIconCacheTest, NamesAndIconsComeFromDesktopFiles)
{
    EXPECT_EQ(m_cache->name(u"org.example.Alpha"_s), u"Alfa");
    EXPECT_EQ(m_cache->name(u"beta"_s), u"Beta");
    EXPECT_EQ(m_cache->icon(u"org.example.Alpha"_s).name(), u"alpha");
    const QIcon beta = m_cache->icon(u"beta"_s);
    EXPECT_EQ(beta.pixmap(AppIconCache::kIconSize).toImage().pixelColor(4, 4), QColor(Qt::red));

    // Not installed: the generic icon and the id's last non-empty piece.
    EXPECT_EQ(m_cache->icon(u"org.example.Gone"_s).name(), u"application-x-executable");
    EXPECT_EQ(m_cache->name(u"org.example.Gone."_s), u"Gone");
    EXPECT_EQ(m_cache->name(u"..."_s), u"...");
}

TEST_F(AppIconCacheTest, PseudoIdentifiersHaveFixedNamesAndIcons)
{
    // Even a desktop file of the same id does not change them.
    writeFile(m_applications + u"/tavrik.meeting.desktop"_s, "[Desktop Entry]\nType=Application\nName=Other\nIcon=alpha\n");
    EXPECT_EQ(m_cache->name(u"tavrik.meeting"_s), u"Meeting");
    EXPECT_EQ(m_cache->name(u"tavrik.file"_s), u"File");
    EXPECT_EQ(m_cache->icon(u"tavrik.meeting"_s).name(), u"audio-input-microphone");
    EXPECT_EQ(m_cache->icon(u"tavrik.file"_s).name(), u"text-x-generic");
}

TEST_F(AppIconCacheTest, AnswersAreKeptUntilASixtySixthIdEmptiesTheTable)
{
    const QString alpha = u"org.example.Alpha"_s;
    const QString beta = u"beta"_s;
    const QString firstName = m_cache->name(alpha);
    const qint64 firstIcon = m_cache->icon(beta).cacheKey();
    // A changed desktop file is not read again while the answer is kept.
    writeAlpha("Alpha 2", "Alfa 2");
    m_index->reload();
    EXPECT_EQ(m_cache->name(alpha), firstName);

    // 64 more ids fill each table to 65 answers and keep the first ones.
    for (int i = 0; i < 64; ++i) {
        m_cache->name(u"app%1"_s.arg(i));
        m_cache->icon(u"app%1"_s.arg(i));
    }
    EXPECT_EQ(m_cache->name(alpha), firstName);
    EXPECT_EQ(m_cache->icon(beta).cacheKey(), firstIcon);

    // The 66th empties each table before it is stored.
    m_cache->name(u"app64"_s);
    m_cache->icon(u"app64"_s);
    EXPECT_EQ(m_cache->name(alpha), u"Alfa 2");
    EXPECT_NE(m_cache->icon(beta).cacheKey(), firstIcon);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
