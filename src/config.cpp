/*
 * Works out once, in init(), every path the program reads or writes, stores them in one
 * function-local Paths value and hands them out through accessors that throw std::logic_error
 * before init() has run. init() finds the platform's data folder and creates it and four
 * subfolders owner-only, joins file and folder names under it, and locates the assets.
 * data_dir_path() and inside_data_dir() also work before init(): the first works the folder out
 * without creating anything, the second answers false.
 */
#include "config.h"

#include "platform/executable.h"
#include "platform/owner_only.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace config {
namespace {

struct Paths {
    QString data_dir, db_path, attachments_dir, backup_dir, pdf_dir, log_dir, rclone_config, assets_dir,
        styles_dir;
};

std::optional<Paths>& paths_storage()
{
    // Empty until init() assigns it at its very end.
    static std::optional<Paths> paths;
    return paths;
}

const Paths& paths()
{
    // Every accessor such as DB_PATH() comes through here, so a read before init() throws instead
    // of yielding an empty path.
    if (!paths_storage())
        throw std::logic_error("config::init() has not run");
    return *paths_storage();
}

QString join(const QString& base, const QString& name) { return QDir(base).filePath(name); }

// The data folder and its subfolders hold the user's private data: owner-only when created.
void make_dir(const QString& path) { platform::ensure_private_dir(path); }

QString located_data_dir()
{
    return data_dir_for(current_platform(), QDir::homePath(), qEnvironmentVariable("APPDATA"));
}

// The assets lie beside the executable in the build tree, under share/tarvello after install.
QString find_assets_dir()
{
    const QString exe_dir = platform::executable_dir();
    const QString beside = join(exe_dir, QStringLiteral("assets"));
    const QString installed = QDir::cleanPath(join(exe_dir, QStringLiteral("../share/tarvello/assets")));
    // The build-tree folder wins, and is also returned when neither folder exists; the installed
    // one only when it exists and the build-tree one does not.
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir())
        return installed;
    return beside;
}

} // namespace

Platform current_platform()
{
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Linux;
#endif
}

QString data_dir_for(Platform platform, const QString& home, const QString& appdata)
{
    switch (platform) {
    case Platform::MacOS:
        return QDir::cleanPath(home + QStringLiteral("/Library/Application Support/") + APP_NAME);
    case Platform::Windows:
        // An empty APPDATA falls back to the home folder, e.g. home "C:/Users/a" gives
        // "C:/Users/a/Tarvello".
        return QDir::cleanPath((appdata.isEmpty() ? home : appdata) + QLatin1Char('/') + APP_NAME);
    case Platform::Linux:
        break;
    }
    return QDir::cleanPath(home + QStringLiteral("/.local/share/") + APP_NAME);
}

QString get_data_dir()
{
    const QString dir = located_data_dir();
    make_dir(dir);
    return dir;
}

QString data_dir_path() { return paths_storage() ? paths_storage()->data_dir : located_data_dir(); }

void init()
{
    Paths p;
    p.data_dir = get_data_dir();
    p.db_path = join(p.data_dir, QStringLiteral("tarvello.db"));
    p.attachments_dir = join(p.data_dir, QStringLiteral("attachments"));
    p.backup_dir = join(p.data_dir, QStringLiteral("backups"));
    p.pdf_dir = join(p.data_dir, QStringLiteral("pdfs"));
    p.log_dir = join(p.data_dir, QStringLiteral("logs"));
    p.rclone_config = join(p.data_dir, QStringLiteral("rclone.conf"));
    // The database and rclone.conf are only named here, never created.
    for (const QString& dir : {p.attachments_dir, p.backup_dir, p.log_dir, p.pdf_dir})
        make_dir(dir);
    p.assets_dir = find_assets_dir();
    p.styles_dir = join(p.assets_dir, QStringLiteral("styles"));
    // Stored only after every folder was made, so a FileError from make_dir leaves the storage
    // empty and the accessors keep throwing.
    paths_storage() = std::move(p);
}

const QString& DATA_DIR() { return paths().data_dir; }

bool inside_data_dir(const QString& path)
{
    if (!paths_storage())
        return false;
    const QString folder = QDir::cleanPath(QDir(paths_storage()->data_dir).absolutePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The trailing slash keeps a sibling such as ".../Tarvello2" from matching ".../Tarvello".
    return target == folder || target.startsWith(folder + QLatin1Char('/'));
}
const QString& DB_PATH() { return paths().db_path; }
const QString& ATTACHMENTS_DIR() { return paths().attachments_dir; }
const QString& BACKUP_DIR() { return paths().backup_dir; }
const QString& PDF_DIR() { return paths().pdf_dir; }
const QString& LOG_DIR() { return paths().log_dir; }
const QString& RCLONE_CONFIG() { return paths().rclone_config; }
const QString& ASSETS_DIR() { return paths().assets_dir; }
const QString& STYLES_DIR() { return paths().styles_dir; }

} // namespace config
