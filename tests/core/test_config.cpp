/*
 * Tests how config settles the program's data folder. data_dir_for is a pure rule taking a
 * platform, a home path and an APPDATA value. init() applies that rule under QDir::homePath(),
 * creates the subfolders, can be run again without touching existing content, and throws
 * std::runtime_error when a folder cannot be made. Paths such as DB_PATH and RCLONE_CONFIG are
 * derived from the folder that init() settles.
 */
#include "config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using config::Platform;

TEST(DataDir, FollowsThePlatformRules)
{
    struct Case {
        Platform platform;
        QString home, appdata, expected;
    };
    // Linux always uses home/.local/share and ignores appdata. macOS uses Library/Application
    // Support. Windows uses appdata when it is given and falls back to the home folder itself when
    // appdata is empty.
    const Case cases[] = {
        {Platform::Linux, QStringLiteral("/home/dj"), QString(), QStringLiteral("/home/dj/.local/share/Tarvello")},
        {Platform::Linux, QStringLiteral("/home/dj"), QStringLiteral("/ignored"), QStringLiteral("/home/dj/.local/share/Tarvello")},
        {Platform::MacOS, QStringLiteral("/Users/dj"), QString(), QStringLiteral("/Users/dj/Library/Application Support/Tarvello")},
        {Platform::Windows, QStringLiteral("C:/Users/dj"), QStringLiteral("C:/Users/dj/AppData/Roaming"),
         QStringLiteral("C:/Users/dj/AppData/Roaming/Tarvello")},
        {Platform::Windows, QStringLiteral("C:/Users/dj"), QString(), QStringLiteral("C:/Users/dj/Tarvello")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config::data_dir_for(c.platform, c.home, c.appdata), c.expected) << qPrintable(c.expected);
}

TEST(DataDir, InitCreatesTheFolderAndItsFourSubfoldersIgnoringXdg)
{
    // XDG_DATA_HOME points elsewhere under home, yet the expected folder is still
    // home/.local/share, and the XDG folder must not even be created.
    qputenv("XDG_DATA_HOME", QDir::homePath().toUtf8() + "/elsewhere");
    config::init();
    const QString expected = QDir::homePath() + QStringLiteral("/.local/share/Tarvello");
    EXPECT_EQ(config::DATA_DIR(), expected);
    EXPECT_EQ(config::DB_PATH(), expected + QStringLiteral("/tarvello.db"));
    EXPECT_EQ(config::RCLONE_CONFIG(), expected + QStringLiteral("/rclone.conf"));
    for (const QString& dir : {config::ATTACHMENTS_DIR(), config::BACKUP_DIR(), config::PDF_DIR(), config::LOG_DIR()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << qPrintable(dir);
    // Checks that init never followed XDG_DATA_HOME far enough to create that folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/elsewhere")));
    // A freshly created attachments folder is empty: init makes folders only, not files inside
    // them.
    EXPECT_TRUE(QDir(config::ATTACHMENTS_DIR()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(config::STYLES_DIR().endsWith(QStringLiteral("assets/styles")));

    // A second start finds everything in place and changes nothing.
    QFile marker(config::LOG_DIR() + QStringLiteral("/keep"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The file dropped into the log folder must survive this second init, so init neither clears
    // nor recreates existing folders.
    config::init();
    EXPECT_TRUE(QFileInfo::exists(marker.fileName()));
}

TEST(DataDir, AFolderThatCannotBeCreatedIsAnError)
{
    // A plain file where the data folder's parent should be.
    QDir(QDir::homePath()).mkpath(QStringLiteral(".local"));
    // A plain file named share sits under .local, where a folder is needed, so creating the data
    // folder below it fails.
    QFile blocker(QDir::homePath() + QStringLiteral("/.local/share"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure surfaces as std::runtime_error from init rather than as a missing folder
    // discovered later.
    EXPECT_THROW(config::init(), std::runtime_error);
}

TEST(DataDir, AssetsAreFoundBesideTheExecutable)
{
    // ASSETS_DIR is only meaningful after init, so init runs first.
    config::init();
    // The build copies the assets folder beside every executable of the build tree.
    EXPECT_TRUE(QFileInfo(config::ASSETS_DIR()).isDir()) << qPrintable(config::ASSETS_DIR());
}
