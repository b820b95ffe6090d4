#pragma once

// Fixed constants and the locations of everything the program reads or writes on disk.
// init() runs first at start-up, before the application object exists.

#include <QString>

namespace config {

inline const QString APP_NAME = QStringLiteral("Tarvello");
inline const QString APP_VERSION = QStringLiteral("1.0.0");
inline const QString ORGANIZATION_NAME = QStringLiteral("Quillmere");

inline constexpr int SIDEBAR_WIDTH = 220;
inline constexpr int SIDEBAR_COLLAPSED_WIDTH = 60;
inline constexpr int WINDOW_MIN_WIDTH = 1280;
inline constexpr int WINDOW_MIN_HEIGHT = 768;
inline constexpr int WINDOW_DEFAULT_WIDTH = 1440;
inline constexpr int WINDOW_DEFAULT_HEIGHT = 900;

inline constexpr double DEFAULT_TAX_RATE = 19.0;
inline constexpr double DEFAULT_TRAVEL_RATE = 0.3;
inline constexpr int DEFAULT_PAYMENT_DAYS = 14;
inline constexpr int BACKUP_KEEP_DAYS = 30;
/// The largest invoice or offer counter: drawing a number adds one, which never overflows.
inline constexpr qint64 MAX_DOCUMENT_COUNTER = 2'147'483'647;

// The maker's web endpoints.
inline const QString UPDATE_VERSION_URL = QStringLiteral("https://tarvello.app/version.json");
inline const QString UPDATE_DOWNLOAD_WIN = QStringLiteral("https://tarvello.app/");
inline const QString UPDATE_DOWNLOAD_MAC = QStringLiteral("https://tarvello.app/");
inline const QString WEBSITE_URL = QStringLiteral("https://tarvello.app/");
inline const QString CONTACT_EMAIL = QStringLiteral("support@tarvello.app");
inline const QString MANUAL_URL_DE = QStringLiteral("https://tarvello.app/handbuch.pdf");
inline const QString MANUAL_URL_EN = QStringLiteral("https://tarvello.app/manual.pdf");

enum class Platform { Linux, Windows, MacOS };

/// The platform this build runs on.
Platform current_platform();

/// The data folder of `platform` for a home folder and the value of APPDATA (empty = unset).
/// Pure: it creates nothing and reads no environment.
QString data_dir_for(Platform platform, const QString& home, const QString& appdata);

/// The data folder of the running platform, created with its parents when missing (the folder
/// itself owner-only).
/// Throws platform::FileError (a std::runtime_error) when it cannot be created.
QString get_data_dir();

/// Locates the data folder, creates it and its four subfolders (owner-only when they are new)
/// and forms every path.
/// Throws platform::FileError (a std::runtime_error) when a folder cannot be created.
void init();

/// The data folder: DATA_DIR() once init() has run, before that the folder init() will use
/// (nothing is created). Lets the language be read before the folder is set up.
QString data_dir_path();

/// Whether `path` names the data folder or something inside it; false before init().
bool inside_data_dir(const QString& path);
const QString& DATA_DIR();
const QString& DB_PATH();
const QString& ATTACHMENTS_DIR();
const QString& BACKUP_DIR();
const QString& PDF_DIR();
const QString& LOG_DIR();
const QString& RCLONE_CONFIG();
const QString& ASSETS_DIR();
const QString& STYLES_DIR();

} // namespace config
