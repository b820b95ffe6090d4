#include "services/backup_service.h"

#include "config.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/free_space.h"
#include "platform/owner_only.h"
#include "platform/regular_file.h"
#include "platform/save_file.h"
#include "platform/zip_archive.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

namespace backup_service {

using models::BackupRecord;

namespace {

using i18n::_;

// The keys of the messages; the texts are looked up when they are raised, in the user's language.
constexpr const char* WRONG_PASSWORD = "backup_wrong_password";
constexpr const char* PASSWORD_REQUIRED = "backup_password_required";
constexpr const char* RCLONE_MISSING = "backup_rclone_missing";
constexpr const char* RCLONE_TIMEOUT = "backup_rclone_timeout";

constexpr const char* INVALID_ENTRY = "backup_invalid_entry";
constexpr const char* REPEATED_ENTRY = "backup_repeated_entry";
constexpr const char* OVERLAPPING_ENTRIES = "backup_overlapping_entries";
constexpr const char* INCONSISTENT_ARCHIVE = "backup_inconsistent_archive";
constexpr const char* DAMAGED_DATABASE = "backup_damaged_database";
constexpr const char* FOREIGN_DATABASE = "backup_foreign_database";
constexpr const char* NO_SPACE = "backup_no_space";

// Every archive of this program is named by this prefix and its local creation time, then
// ".zip", or ".zip.enc" when encrypted.
const QString ARCHIVE_PREFIX = QStringLiteral("tarvello_backup_");
const QString ARCHIVE_TIME_FORMAT = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

const QString DB_ENTRY = QStringLiteral("tarvello.db");
const QString ATTACHMENTS_ENTRY = QStringLiteral("attachments");

// Folders of work in progress: a backup builds its archive in a staging folder inside the
// backups folder, a restore unpacks and keeps the data it replaces in a folder inside the data
// folder. Both hold plain data and are removed when the work ends or at the next start.
const QString STAGING_PREFIX = QStringLiteral(".staging-");
const QString RESTORE_PREFIX = QStringLiteral(".restore-");
const QString LOCK_FILE = QStringLiteral(".lock");
const QString STATE_FILE = QStringLiteral("restore-state.json");
const QString PREVIOUS_DIR = QStringLiteral("previous");
const QString EXTRACTED_DIR = QStringLiteral("extracted");

/// Tables that every database of this program holds; without them an archive is not ours.
const QStringList REQUIRED_TABLES{QStringLiteral("profiles"), QStringLiteral("contacts"), QStringLiteral("gigs"),
                                  QStringLiteral("invoices")};

/// Room left free on the data folder's file system after a restore has unpacked.
constexpr quint64 FREE_SPACE_MARGIN = quint64(32) << 20;

constexpr int RCLONE_TIMEOUT_MS = 120000;
constexpr qint64 CHUNK = qint64(1) << 20;

int g_rclone_timeout_ms = 0;
std::function<void(const QString&)> g_step_hook;

/// Reading `file` failed just now: errno still says why.
[[noreturn]] void read_error(const QString& path, const QFile& file)
{
    const int error = errno;
    throw platform::FileError(platform::FileError::Kind::ReadFile, QDir::toNativeSeparators(path),
                              platform::reason_from_file_device(file, error));
}

QString reason_text(const std::error_code& error) { return i18n::reason_text(platform::reason_from_error_code(error)); }

std::filesystem::path fs_path(const QString& path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

/// Renames `from` to `to` (replacing a file at `to`); both lie in the data folder, so this is
/// one rename on one file system.
void move_path(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(fs_path(from), fs_path(to), error);
    if (error)
        throw std::runtime_error(_("backup_err_move", {{"path", QDir::toNativeSeparators(from)},
                                                       {"dir", QDir::toNativeSeparators(to)},
                                                       {"error", reason_text(error)}})
                                     .toStdString());
}

void remove_path(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(fs_path(path), error);
    if (error)
        throw std::runtime_error(
            _("backup_err_remove", {{"path", QDir::toNativeSeparators(path)}, {"error", reason_text(error)}})
                .toStdString());
}

bool path_exists(const QString& path)
{
    // A dangling link counts as present: it occupies the name.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fs_path(path), error));
}

QByteArray derive_key(const QString& password, const QByteArray& salt)
{
    return platform::crypto::pbkdf2_sha256(password.toUtf8(), salt, KDF_ITERATIONS);
}

void wipe(QByteArray& secret)
{
    secret.fill('\0');
}

/// Decrypts `enc_path` into `out_path`; the target appears only once the tag has matched.
void decrypt_into(const QString& enc_path, const QString& password, const QString& out_path)
{
    // The user's choice: only a regular file is opened, and never waited on (a FIFO).
    QFile in;
    platform::open_regular_file(in, QDir::toNativeSeparators(enc_path));
    const qint64 size = in.size();
    if (size < SALT_BYTES + NONCE_BYTES + TAG_BYTES)
        throw platform::ValueError(_(WRONG_PASSWORD));
    errno = 0;
    const QByteArray salt = in.read(SALT_BYTES);
    const QByteArray nonce = in.read(NONCE_BYTES);
    const qint64 ciphertext_bytes = size - SALT_BYTES - NONCE_BYTES - TAG_BYTES;
    QByteArray tag;
    if (in.seek(size - TAG_BYTES))
        tag = in.read(TAG_BYTES);
    if (salt.size() != SALT_BYTES || nonce.size() != NONCE_BYTES || tag.size() != TAG_BYTES ||
        !in.seek(SALT_BYTES + NONCE_BYTES))
        read_error(enc_path, in);

    QByteArray key = derive_key(password, salt);
    platform::crypto::AesGcm cipher(platform::crypto::AesGcm::Direction::Decrypt, key, nonce);
    wipe(key);

    // QSaveFile writes into a temporary file beside the target and renames it only on commit,
    // so unverified plain bytes never take the target's name.
    QSaveFile out(out_path);
    platform::open_for_writing(out, platform::Access::OwnerOnly);
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (qint64 remaining = ciphertext_bytes; remaining > 0;) {
        errno = 0;
        const qint64 got = in.read(buffer.data(), std::min(CHUNK, remaining));
        if (got <= 0)
            read_error(enc_path, in);
        remaining -= got;
        cipher.update(buffer.constData(), got, buffer.data());
        platform::write_all(out, buffer.constData(), got);
    }
    if (!cipher.finish_decrypt(tag)) {
        out.cancelWriting();
        throw platform::ValueError(_(WRONG_PASSWORD));
    }
    platform::commit_checked(out);
}

/// The parts of an entry name that remain once drive and root prefixes and empty, "." and ".."
/// parts are dropped, so that the entry can only land inside the extraction folder.
QStringList safe_parts(const QString& entry_name)
{
    QString name = entry_name;
#if defined(Q_OS_WIN)
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        name = name.mid(2);
#endif
    QStringList parts;
    for (QString part : name.split(QLatin1Char('/'))) {
#if defined(Q_OS_WIN)
        for (QChar& c : part)
            if (QStringLiteral(":<>|\"?*").contains(c) || c.unicode() < 32)
                c = QLatin1Char('_');
        while (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            part.chop(1);
#endif
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts << part;
    }
    return parts;
}

QString size_text(quint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 B");
    return format_size(qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))));
}

/// Refuses work that would leave the data folder's file system with less than the margin free.
void ensure_free_space(quint64 needed)
{
    // Asked of the file system itself: a mount table that does not list the data folder's file
    // system (a chroot, a minimal container) must not wave a petabyte archive through.
    const std::optional<quint64> free = platform::free_space(config::DATA_DIR());
    if (!free)
        throw platform::ValueError(
            i18n::_("backup_free_space_unknown", {{"path", QDir::toNativeSeparators(config::DATA_DIR())}}));
    const quint64 available = *free;
    const quint64 with_margin = needed > std::numeric_limits<quint64>::max() - FREE_SPACE_MARGIN
                                    ? std::numeric_limits<quint64>::max()
                                    : needed + FREE_SPACE_MARGIN;
    if (with_margin > quint64(available))
        throw platform::ValueError(
            _(NO_SPACE, {{"amount", size_text(needed)}, {"value", size_text(available)}}));
}

std::runtime_error unreadable_archive(const QString& reason)
{
    return std::runtime_error(_("backup_archive_unreadable", {{"error", reason}}).toStdString());
}

[[noreturn]] void refuse_archive(const platform::ZipRefused& refused)
{
    switch (refused.reason()) {
    case platform::ZipRefused::Reason::OverlappingEntries:
        throw platform::ValueError(_(OVERLAPPING_ENTRIES));
    case platform::ZipRefused::Reason::EntryLargerThanDeclared:
        // What a damaged entry yields as often as not: its data decode to more than it declared.
        // A deflate bomb built to do so is refused the same way, before it fills the disk.
        throw unreadable_archive(_("backup_damaged_archive"));
    case platform::ZipRefused::Reason::RepeatedName:
        throw platform::ValueError(_(REPEATED_ENTRY, {{"name", refused.entry_name()}}));
    case platform::ZipRefused::Reason::NotAnArchive:
        throw unreadable_archive(_("backup_not_an_archive"));
    case platform::ZipRefused::Reason::Damaged:
        throw unreadable_archive(_("backup_damaged_archive"));
    case platform::ZipRefused::Reason::Inconsistent:
        break;
    }
    throw platform::ValueError(_(INCONSISTENT_ARCHIVE));
}

/// A failure of the archive reader, said as the backup archive's; a file error of what is
/// unpacked (a full disk) says itself which file it concerns.
[[noreturn]] void archive_failure(const std::runtime_error& error)
{
    if (const auto* refused = dynamic_cast<const platform::ZipRefused*>(&error))
        refuse_archive(*refused);
    const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
    if (file_error && file_error->kind() != platform::FileError::Kind::ReadArchive)
        throw *file_error;
    throw unreadable_archive(file_error ? i18n::reason_text(file_error->system_reason()) : i18n::error_message(error));
}

/// Two entries whose names lead to one file would silently replace each other.
QString collision_key(const QString& relative_path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return relative_path.toCaseFolded(); // the usual file systems there ignore case
#else
    return relative_path;
#endif
}

/// Unpacks every entry of `archive_path` below `target_dir` as regular files and folders.
/// Before anything is written, every name is checked and the declared sizes must fit on the
/// file system; while writing, no entry may yield more than it declares.
void extract_archive(const QString& archive_path, const QString& target_dir)
{
    std::unique_ptr<platform::ZipReader> reader;
    std::vector<platform::ZipEntry> entries;
    try {
        reader = std::make_unique<platform::ZipReader>(archive_path);
        entries = reader->entries();
    } catch (const std::runtime_error& e) {
        archive_failure(e);
    }

    const QString root = QDir::cleanPath(target_dir) + QLatin1Char('/');
    struct Target {
        const platform::ZipEntry* entry;
        QString path;
    };
    std::vector<Target> targets;
    QSet<QString> files;
    quint64 declared_total = 0;
    for (const platform::ZipEntry& entry : entries) {
        const QStringList parts = safe_parts(entry.name);
        if (parts.isEmpty()) {
            if (entry.is_directory)
                continue;
            throw platform::ValueError(_(INVALID_ENTRY, {{"name", entry.name}}));
        }
        const QString path = QDir::cleanPath(root + parts.join(QLatin1Char('/')));
        if (!path.startsWith(root))
            throw platform::ValueError(_(INVALID_ENTRY, {{"name", entry.name}}));
        if (!entry.is_directory) {
            const QString key = collision_key(path);
            if (files.contains(key))
                throw platform::ValueError(_(REPEATED_ENTRY, {{"name", entry.name}}));
            files.insert(key);
            declared_total = entry.size > std::numeric_limits<quint64>::max() - declared_total
                                 ? std::numeric_limits<quint64>::max()
                                 : declared_total + entry.size;
        }
        targets.push_back({&entry, path});
    }
    ensure_free_space(declared_total);

    for (const Target& target : targets) {
        const platform::ZipEntry& entry = *target.entry;
        const QString folder = entry.is_directory ? target.path : QFileInfo(target.path).absolutePath();
        platform::make_private_path(root, folder);
        if (entry.is_directory)
            continue;
        if (QFileInfo(target.path).isDir())
            throw platform::ValueError(_(INVALID_ENTRY, {{"name", entry.name}}));
        try {
            reader->extract_to(entry.index, target.path);
        } catch (const std::runtime_error& e) {
            archive_failure(e);
        }
    }
}

/// Opens the unpacked database read-only: it must pass SQLite's quick check and hold this
/// program's tables, else it would replace the user's data with an empty or foreign one.
void check_database(const QString& path)
{
    QStringList findings;
    QStringList missing = REQUIRED_TABLES;
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA quick_check");
        while (check.executeStep())
            findings << QString::fromUtf8(check.getColumn(0).getText());
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.executeStep())
            missing.removeAll(QString::fromUtf8(tables.getColumn(0).getText()));
    } catch (const SQLite::Exception& e) {
        throw platform::ValueError(_(DAMAGED_DATABASE, {{"error", e}}));
    }
    if (findings != QStringList{QStringLiteral("ok")})
        throw platform::ValueError(_(DAMAGED_DATABASE, {{"error", findings.join(QStringLiteral("; "))}}));
    if (!missing.isEmpty())
        throw platform::ValueError(_(FOREIGN_DATABASE, {{"names", missing.join(QStringLiteral(", "))}}));
}

// --- Records of the backups folder ------------------------------------------------------------

/// The local time an archive's name gives. A time that the clocks skipped when they moved
/// forward (an archive named elsewhere or under UTC) is read as the first time after the gap;
/// a time that came twice when they moved back is read as its first occurrence. Invalid for a
/// date or time that does not exist at all.
QDateTime local_time_of_name(const QString& text)
{
    const QDateTime named = QDateTime::fromString(text, ARCHIVE_TIME_FORMAT);
    if (named.isValid())
        return named;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH-mm-ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    // The wall-clock reading `seconds` after the named one, as a local time (invalid in a gap).
    const QDateTime wall(date, time, Qt::UTC);
    const auto local_at = [&](qint64 seconds) {
        const QDateTime moved = wall.addSecs(seconds);
        return QDateTime(moved.date(), moved.time(), Qt::LocalTime);
    };
    // No gap lasts a day; inside one every reading is invalid up to its end.
    qint64 invalid = 0;
    qint64 valid = 86400;
    if (!local_at(valid).isValid())
        return {};
    while (valid - invalid > 1) {
        const qint64 middle = (invalid + valid) / 2;
        (local_at(middle).isValid() ? valid : invalid) = middle;
    }
    return local_at(valid);
}

/// The record an archive of this program in the backups folder stands for, read from its name
/// (local creation time, ".enc" for encrypted) and its size; std::nullopt for anything else.
std::optional<BackupRecord> record_of_archive(const QFileInfo& file)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(ARCHIVE_PREFIX) +
        QStringLiteral("(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})(?:_\\d+)?\\.zip(\\.enc)?")));
    const QRegularExpressionMatch match = pattern.match(file.fileName());
    if (!match.hasMatch() || file.isSymLink() || !file.isFile())
        return std::nullopt;
    const QDateTime created = local_time_of_name(match.captured(1));
    if (!created.isValid())
        return std::nullopt;
    BackupRecord record;
    record.filename = file.fileName();
    record.filepath = QDir(config::BACKUP_DIR()).filePath(file.fileName());
    record.created_at = orm::PreciseStamp(created.toUTC());
    record.size_bytes = file.size();
    record.is_encrypted = match.hasCaptured(2);
    record.cloud_synced = false;
    return record;
}

/// A restore does not touch the backups folder, but the database it brings back knows only the
/// archives made before its own, not even the archive it came from. Every archive of this
/// program in the folder that the unpacked database at `db_path` has no record of gets one
/// there, before that database takes the live one's place: the history and the dashboard go
/// on listing the folder's backups, and no interruption can leave the one without the other.
void record_folder_archives(const QString& db_path)
{
    std::vector<BackupRecord> archives;
    for (const QFileInfo& file : QDir(config::BACKUP_DIR()).entryInfoList(QDir::Files, QDir::Name))
        if (auto record = record_of_archive(file))
            archives.push_back(std::move(*record));
    if (archives.empty())
        return;
    orm::ConnectionPool pool(db_path, [](SQLite::Database& connection) {
        connection.exec("PRAGMA foreign_keys = ON");
        connection.exec("PRAGMA secure_delete = ON");
    });
    orm::unit_of_work(pool, [&](orm::Session& s) {
        const QString table = orm::table_of<BackupRecord>().name;
        if (s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .toLongLong() == 0)
            for (const models::TableSchema& schema : models::all_tables())
                if (schema.name == table)
                    s.exec(schema.create_sql);
        QSet<QString> known;
        for (const QVariantList& row : s.rows(QStringLiteral("SELECT filename FROM %1").arg(table)))
            known.insert(row.value(0).toString());
        for (BackupRecord& record : archives)
            if (!known.contains(record.filename))
                s.insert(record);
    });
}

// --- Work folders -----------------------------------------------------------------------------

/// Removes a work folder; the data a restore moved aside goes first, so that a folder half
/// removed never holds old data without its state file.
void remove_work_folder(const QString& path)
{
    remove_path(QDir(path).filePath(PREVIOUS_DIR));
    remove_path(path);
}

/// A private (0700) folder for one backup or restore, locked while its process lives: a start
/// of a second instance of the program leaves a folder in use alone, and takes over the folder
/// of a process that died.
class WorkFolder {
  public:
    WorkFolder(const QString& parent, const QString& prefix)
        : _dir((errno = 0, QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")))), _lock(_dir.filePath(LOCK_FILE))
    {
        // The system's error number of the folder's creation; the toolkit's text is said in its
        // own language.
        const int error = errno;
        if (!_dir.isValid())
            throw platform::FileError(platform::FileError::Kind::CreateFolder,
                                      QDir::toNativeSeparators(QDir(parent).filePath(prefix)),
                                      error != 0 ? platform::reason_from_errno(error)
                                                 : platform::reason_from_text(_dir.errorString()));
        _lock.setStaleLockTime(0); // a long restore stays locked however long it takes
        if (!_lock.tryLock(0)) {
            refuse_unwritable_lock(parent);
            throw std::runtime_error(
                _("backup_err_lock", {{"path", QDir::toNativeSeparators(_dir.path())}}).toStdString());
        }
    }
    ~WorkFolder() { _lock.unlock(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString path() const { return _dir.path(); }
    QString file_path(const QString& name) const { return _dir.filePath(name); }

    /// Leaves the folder in place when this object ends (unlocked, for the next start).
    void keep() { _dir.setAutoRemove(false); }

    /// Removes the folder now.
    void discard()
    {
        _lock.unlock();
        remove_work_folder(_dir.path());
    }

  private:
    // A lock held by a running process is the refusal a new folder cannot meet; a lock file that
    // cannot be written is the disk's doing, and says so.
    void refuse_unwritable_lock(const QString& parent) const
    {
        if (_lock.error() == QLockFile::LockFailedError)
            return;
        const QString path = QDir::toNativeSeparators(_dir.filePath(LOCK_FILE));
        using Code = platform::SystemReason::Code;
        // The lock file's few bytes still take a block of the disk.
        if (const std::optional<quint64> free = platform::free_space(parent); free && *free < 4096)
            throw platform::FileError(platform::FileError::Kind::WriteFile, path, {Code::NoSpace, {}});
        if (_lock.error() == QLockFile::PermissionError)
            throw platform::FileError(platform::FileError::Kind::WriteFile, path, {Code::NoPermission, {}});
    }

    QTemporaryDir _dir;
    QLockFile _lock;
};

/// Runs `action` on each work folder below `parent` whose name starts with `prefix` and that no
/// running process holds, and removes the folder when `action` returns true.
template <class Action> void clean_up_abandoned(const QString& parent, const QString& prefix, Action action)
{
    const QFileInfoList folders =
        QDir(parent).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink())
            continue; // never ours
        QLockFile lock(QDir(folder.filePath()).filePath(LOCK_FILE));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // in use by a running instance
        const bool remove = action(folder.filePath());
        lock.unlock();
        if (remove)
            remove_work_folder(folder.filePath());
    }
}

// --- Restore plan -----------------------------------------------------------------------------
// A restore replaces the live data by renames between the data folder and its work folder.
// Before the first rename, the whole plan goes into the work folder's state file; each rename
// can then be told done or not from what exists, so that the same undo serves a failure in the
// running restore and a start after the process was killed.

struct Move {
    QString live; ///< relative to the data folder
    QString work; ///< relative to the work folder
    bool aside;   ///< true: live -> work (moving the old data aside); false: work -> live
};

struct Stage {
    QString step; ///< reported to the test hook once the stage's moves are done
    std::vector<Move> moves;
};

QString from_path(const QString& data_dir, const QString& work_dir, const Move& move)
{
    return move.aside ? QDir(data_dir).filePath(move.live) : QDir(work_dir).filePath(move.work);
}

QString to_path(const QString& data_dir, const QString& work_dir, const Move& move)
{
    return move.aside ? QDir(work_dir).filePath(move.work) : QDir(data_dir).filePath(move.live);
}

bool is_empty_folder(const QString& path)
{
    std::error_code error;
    const std::filesystem::path native = fs_path(path);
    return std::filesystem::is_directory(std::filesystem::symlink_status(native, error)) &&
           std::filesystem::is_empty(native, error) && !error;
}

/// Whether a name holds data. An empty folder does not: in the data folder, the start creates
/// the data folder's subfolders before it looks for unfinished work, so an empty attachments
/// folder may be the start's own and neither what a restore moved aside nor what it put there.
bool holds_data(const QString& path)
{
    return path_exists(path) && !is_empty_folder(path);
}

/// Every move is a rename, so it has happened exactly when its target exists and its source
/// does not.
bool move_done(const QString& data_dir, const QString& work_dir, const Move& move)
{
    const QString live = QDir(data_dir).filePath(move.live);
    const QString work = QDir(work_dir).filePath(move.work);
    return move.aside ? path_exists(work) && !holds_data(live) : holds_data(live) && !path_exists(work);
}

/// Undoes the moves that happened, last first. Returns false when one could not be undone or
/// when something moved aside is still in the work folder afterwards: that folder must then stay.
bool roll_back(const QString& data_dir, const QString& work_dir, const std::vector<Move>& moves) noexcept
{
    bool complete = true;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        try {
            if (!move_done(data_dir, work_dir, *it))
                continue;
            const QString back_to = from_path(data_dir, work_dir, *it);
            if (is_empty_folder(back_to))
                remove_path(back_to); // an empty folder the start made takes the name
            move_path(to_path(data_dir, work_dir, *it), back_to);
        } catch (const std::exception&) {
            complete = false;
        }
    }
    for (const Move& move : moves)
        if (move.aside && path_exists(QDir(work_dir).filePath(move.work)))
            complete = false;
    return complete;
}

void write_state(const QString& work_dir, const QString& state, const std::vector<Move>& moves)
{
    QJsonArray list;
    for (const Move& move : moves)
        list.append(QJsonObject{{QStringLiteral("live"), move.live},
                                {QStringLiteral("work"), move.work},
                                {QStringLiteral("aside"), move.aside}});
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("moves"), list}}).toJson();
    const QString path = QDir(work_dir).filePath(STATE_FILE);
    platform::save_file(path, bytes, platform::Access::OwnerOnly);
}

/// A relative path that stays inside its folder.
bool plain_relative(const QString& path)
{
    return !path.isEmpty() && QDir::isRelativePath(path) &&
           !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

struct RestoreState {
    QString state; ///< "replacing" or "done"
    std::vector<Move> moves;
};

/// Reads a state file; std::nullopt when it cannot be understood.
std::optional<RestoreState> read_state(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = document.object();
    RestoreState result;
    result.state = root.value(QStringLiteral("state")).toString();
    if (result.state != QLatin1String("replacing") && result.state != QLatin1String("done"))
        return std::nullopt;
    for (const QJsonValue& value : root.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject o = value.toObject();
        Move move{o.value(QStringLiteral("live")).toString(), o.value(QStringLiteral("work")).toString(),
                  o.value(QStringLiteral("aside")).toBool()};
        if (!plain_relative(move.live) || !plain_relative(move.work))
            return std::nullopt;
        result.moves.push_back(std::move(move));
    }
    return result;
}

/// Brings a restore folder left by a process that ended early to a close: an unfinished
/// restore is rolled back. Returns whether the folder may go. Throws when the old data cannot
/// all be put back; the folder then stays and the text says where the data lies.
bool recover_restore_folder(const QString& work_dir)
{
    const QString state_path = QDir(work_dir).filePath(STATE_FILE);
    if (!path_exists(state_path))
        // The state is written before anything is moved, so nothing was; a "previous" folder
        // that holds something without state is not ours to judge and stays.
        return !holds_data(QDir(work_dir).filePath(PREVIOUS_DIR));
    const std::optional<RestoreState> state = read_state(state_path);
    if (!state)
        throw std::runtime_error(
            _("backup_recovery_unreadable", {{"path", QDir::toNativeSeparators(work_dir)}}).toStdString());
    if (state->state == QLatin1String("replacing") && !roll_back(config::DATA_DIR(), work_dir, state->moves))
        throw std::runtime_error(
            _("backup_recovery_incomplete", {{"path", QDir::toNativeSeparators(work_dir)}}).toStdString());
    return true;
}

void step_done(const QString& step)
{
    if (g_step_hook)
        g_step_hook(step);
}

bool has_enc_suffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot) == QLatin1String(".enc");
}

QString one_decimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

/// Moves the finished archive `produced` into the backups folder under the name of its time,
/// `stem` + ".zip" (+ ".enc"), and returns its path there. Another backup's file is never
/// replaced: a name that a file or a record already has (two backups in one second, or at the
/// same clock time of the hour the clocks repeat when they go back) takes a number, "_2",
/// "_3" …, before ".zip".
QString place_archive(const QString& produced, const QDir& backup_dir, const QString& stem, bool encrypted)
{
    const QString suffix = encrypted ? QStringLiteral(".zip.enc") : QStringLiteral(".zip");
    for (int n = 1;; ++n) {
        const QString name = stem + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + suffix;
        const QString path = backup_dir.filePath(name);
        const bool recorded = database::db_session([&](database::Session& s) {
            return s.scalar(QStringLiteral("SELECT count(*) FROM backups WHERE filename = ?"), {name}).toLongLong() > 0;
        });
        if (recorded || path_exists(path))
            continue;
        try {
            platform::rename_without_replacing(produced, path);
            return path;
        } catch (const platform::FileError& e) {
            // A file that took the name meanwhile stays; any other failure ends the backup.
            if (e.system_reason().code != platform::SystemReason::Code::AlreadyExists)
                throw std::runtime_error(_("backup_err_move", {{"path", QDir::toNativeSeparators(produced)},
                                                               {"dir", QDir::toNativeSeparators(path)},
                                                               {"error", i18n::reason_text(e.system_reason())}})
                                             .toStdString());
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making a backup

QString create_local_backup(bool encrypt, const QString& password)
{
    const bool encrypted = encrypt && !password.isEmpty();
    const QString stem = ARCHIVE_PREFIX + platform::clock::now_local().toString(ARCHIVE_TIME_FORMAT);
    const QString name = stem + QStringLiteral(".zip");
    const QDir backup_dir(config::BACKUP_DIR());
    platform::ensure_private_dir(backup_dir.path());

    // Everything is built in a private folder inside the backups folder and only the finished
    // file is renamed into place: a failure leaves no partial or (when encrypting) plain archive
    // behind, since the folder goes with all its content when this function ends, and the next
    // start removes it when the process was killed.
    const WorkFolder staging(backup_dir.path(), STAGING_PREFIX);
    const QString zip_path = staging.file_path(name);
    {
        platform::ZipWriter writer(zip_path);
        if (QFileInfo::exists(config::DB_PATH())) {
            // The online backup includes what is committed but still in the write-ahead log.
            const QString copy = staging.file_path(DB_ENTRY);
            database::backup_database_to(copy);
            writer.add_file(DB_ENTRY, copy);
        }
        const QDir attachments(config::ATTACHMENTS_DIR());
        if (attachments.exists()) {
            QDirIterator walk(attachments.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                const QString file = walk.next();
                writer.add_file(ATTACHMENTS_ENTRY + QLatin1Char('/') + attachments.relativeFilePath(file), file);
            }
        }
        writer.close(); // reads the sources: the database copy may go only after this
    }
    step_done(QStringLiteral("archive_written"));

    QString produced = zip_path;
    if (encrypted) {
        produced = encrypt_file(zip_path, password);
        step_done(QStringLiteral("encrypted"));
        QFile::remove(zip_path);
    }
    const QString final_path = place_archive(produced, backup_dir, stem, encrypted);
    const QString final_name = QFileInfo(final_path).fileName();

    BackupRecord record;
    record.filename = final_name;
    record.filepath = final_path;
    record.size_bytes = QFileInfo(final_path).size();
    record.is_encrypted = encrypted;
    record.cloud_synced = false;
    database::db_session([&](database::Session& s) { s.insert(record); });
    return final_path;
}

// ---------------------------------------------------------------------------------------------
// Encryption

QString encrypt_file(const QString& src_path, const QString& password)
{
    QFile in(src_path);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        read_error(src_path, in);
    const QByteArray salt = platform::crypto::random_bytes(SALT_BYTES);
    const QByteArray nonce = platform::crypto::random_bytes(NONCE_BYTES);
    QByteArray key = derive_key(password, salt);
    platform::crypto::AesGcm cipher(platform::crypto::AesGcm::Direction::Encrypt, key, nonce);
    wipe(key);

    const QString out_path = src_path + QStringLiteral(".enc");
    QSaveFile out(out_path);
    platform::open_for_writing(out, platform::Access::OwnerOnly);
    const auto put = [&](const char* bytes, qint64 size) { platform::write_all(out, bytes, size); };
    put(salt.constData(), salt.size());
    put(nonce.constData(), nonce.size());
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const qint64 got = in.read(buffer.data(), CHUNK);
        if (got < 0)
            read_error(src_path, in);
        if (got == 0)
            break;
        cipher.update(buffer.constData(), got, buffer.data());
        put(buffer.constData(), got);
    }
    const QByteArray tag = cipher.finish_encrypt();
    put(tag.constData(), tag.size());
    platform::commit_checked(out);
    return out_path;
}

QString decrypt_file(const QString& enc_path, const QString& password)
{
    const QFileInfo info(enc_path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString plain_name = dot > 0 ? name.left(dot) : name;
    if (plain_name == name)
        // No suffix to drop: the result would overwrite the encrypted file itself.
        throw platform::ValueError(_(WRONG_PASSWORD));
    const QString out_path = info.dir().filePath(plain_name);
    decrypt_into(enc_path, password, out_path);
    return out_path;
}

// ---------------------------------------------------------------------------------------------
// Restore

namespace {

/// The renames that put the unpacked data in place: the live database with its journal files
/// and the attachments folder go aside into the work folder's "previous", the new ones take
/// their place.
std::vector<Stage> replacement_plan(bool has_db, bool has_attachments)
{
    const QString data_dir = config::DATA_DIR();
    const QString previous = PREVIOUS_DIR + QLatin1Char('/');
    const QString extracted = EXTRACTED_DIR + QLatin1Char('/');
    std::vector<Stage> stages;
    if (has_db) {
        Stage aside{QStringLiteral("database_moved_aside"), {}};
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString name = DB_ENTRY + QLatin1String(suffix);
            if (path_exists(QDir(data_dir).filePath(name)))
                aside.moves.push_back({name, previous + name, true});
        }
        stages.push_back(std::move(aside));
        stages.push_back({QStringLiteral("database_placed"), {{DB_ENTRY, extracted + DB_ENTRY, false}}});
    }
    if (has_attachments) {
        Stage aside{QStringLiteral("attachments_moved_aside"), {}};
        if (path_exists(QDir(data_dir).filePath(ATTACHMENTS_ENTRY)))
            aside.moves.push_back({ATTACHMENTS_ENTRY, previous + ATTACHMENTS_ENTRY, true});
        stages.push_back(std::move(aside));
        stages.push_back(
            {QStringLiteral("attachments_placed"), {{ATTACHMENTS_ENTRY, extracted + ATTACHMENTS_ENTRY, false}}});
    }
    return stages;
}

} // namespace

void restore_backup(const QString& backup_path, const QString& password)
{
    const QString data_dir = config::DATA_DIR();
    // Private and inside the data folder: decrypted and unpacked data stays in the user's own
    // folder, and every move below is a rename on one file system.
    WorkFolder work(data_dir, RESTORE_PREFIX);

    QString archive = backup_path;
    if (has_enc_suffix(backup_path)) {
        if (password.isEmpty())
            throw platform::ValueError(_(PASSWORD_REQUIRED));
        ensure_free_space(quint64(std::max<qint64>(0, QFileInfo(backup_path).size())));
        archive = work.file_path(QStringLiteral("backup.zip"));
        decrypt_into(backup_path, password, archive);
    }

    const QString extracted = work.file_path(EXTRACTED_DIR);
    platform::ensure_private_dir(extracted);
    extract_archive(archive, extracted);
    if (archive != backup_path)
        QFile::remove(archive); // unpacked: the plain copy only takes room from here on

    const QString new_db = QDir(extracted).filePath(DB_ENTRY);
    const QString new_attachments = QDir(extracted).filePath(ATTACHMENTS_ENTRY);
    const bool has_db = path_exists(new_db);
    const bool has_attachments = path_exists(new_attachments);
    if (!has_db && !has_attachments)
        return;
    if (has_db) {
        // Journal files are never archived; one in a foreign archive must not colour the check.
        for (const char* journal : {"-wal", "-shm"})
            remove_path(new_db + QLatin1String(journal));
        check_database(new_db);
        record_folder_archives(new_db);
        for (const char* journal : {"-wal", "-shm"})
            remove_path(new_db + QLatin1String(journal));
        if (!QFileInfo(new_db).isFile())
            throw platform::ValueError(_(INVALID_ENTRY, {{"name", DB_ENTRY}}));
    }
    if (has_attachments && !QFileInfo(new_attachments).isDir())
        throw platform::ValueError(_(INVALID_ENTRY, {{"name", ATTACHMENTS_ENTRY}}));

    platform::ensure_private_dir(work.file_path(PREVIOUS_DIR));
    if (has_db)
        database::close_all_connections();
    const std::vector<Stage> stages = replacement_plan(has_db, has_attachments);
    std::vector<Move> moves;
    for (const Stage& stage : stages)
        moves.insert(moves.end(), stage.moves.begin(), stage.moves.end());

    // From here on a killed process leaves the state file; the next start reads it.
    write_state(work.path(), QStringLiteral("replacing"), moves);
    try {
        step_done(QStringLiteral("state_written"));
        for (const Stage& stage : stages) {
            for (const Move& move : stage.moves)
                move_path(from_path(data_dir, work.path(), move), to_path(data_dir, work.path(), move));
            step_done(stage.step);
        }
        write_state(work.path(), QStringLiteral("done"), moves);
    } catch (const std::exception& e) {
        if (roll_back(data_dir, work.path(), moves))
            throw;
        // The old data could not all be put back: it waits in the work folder, which the next
        // start tries again to roll back.
        work.keep();
        throw std::runtime_error(
            _("backup_restore_not_rolled_back",
              {{"error", e}, {"path", QDir::toNativeSeparators(work.file_path(PREVIOUS_DIR))}})
                .toStdString());
    }
    step_done(QStringLiteral("finished"));
    // Success: the old data goes with the work folder.
    work.discard();
}

void recover_unfinished_work()
{
    clean_up_abandoned(config::BACKUP_DIR(), STAGING_PREFIX, [](const QString&) { return true; });
    clean_up_abandoned(config::DATA_DIR(), RESTORE_PREFIX, &recover_restore_folder);
}

// ---------------------------------------------------------------------------------------------
// Cloud copy

std::pair<bool, QString> sync_to_cloud(const QString& backup_path, const QString& remote)
{
    try {
        if (remote.startsWith(QLatin1Char('-')))
            // rclone would read it as an option.
            return {false, _("backup_rclone_bad_remote", {{"remote", remote}})};
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            return {false, _(RCLONE_MISSING)};

        QStringList arguments{QStringLiteral("copy"), backup_path, remote};
        if (QFileInfo::exists(config::RCLONE_CONFIG()))
            arguments << QStringLiteral("--config") << config::RCLONE_CONFIG();

        const int limit_ms = g_rclone_timeout_ms > 0 ? g_rclone_timeout_ms : RCLONE_TIMEOUT_MS;
        QElapsedTimer elapsed;
        elapsed.start();
        QProcess process;
        process.setProgram(rclone);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(limit_ms))
            return {false, _("common_program_not_started", {{"name", QStringLiteral("rclone")}})};
        const int left_ms = int(std::max<qint64>(1, limit_ms - elapsed.elapsed()));
        if (!process.waitForFinished(left_ms) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            return {false, _(RCLONE_TIMEOUT)};
        }
        const QString output =
            (QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError()))
                .trimmed();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {false, output.isEmpty() ? _("backup_rclone_failed", {{"n", process.exitCode()}}) : output};

        database::db_session([&](database::Session& s) {
            auto rows = s.select<BackupRecord>(QStringLiteral("WHERE filepath = ? ORDER BY id LIMIT 1"), {backup_path});
            if (rows.empty())
                return;
            BackupRecord& row = rows.front();
            row.cloud_synced = true;
            row.cloud_synced_at = platform::clock::now_utc();
            s.update(row);
        });
        return {true, output};
    } catch (const std::exception& e) {
        return {false, i18n::error_message(e)};
    }
}

// ---------------------------------------------------------------------------------------------
// Clean-up and history

int retention_days(const QString& setting_text)
{
    bool ok = false;
    const int days = setting_text.trimmed().toInt(&ok);
    return ok && days >= 1 ? days : config::BACKUP_KEEP_DAYS;
}

QStringList cleanup_old_backups(int keep_days)
{
    // A retention of 0 or less would make every archive "old".
    if (keep_days < 1)
        keep_days = config::BACKUP_KEEP_DAYS;
    const QDateTime cutoff = platform::clock::now_utc().addSecs(-qint64(keep_days) * 86400);
    const QDir dir(config::BACKUP_DIR());
    QStringList deleted;
    QStringList failed;
    const QFileInfoList candidates = dir.entryInfoList({ARCHIVE_PREFIX + QStringLiteral("*.zip")},
                                                       QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo& file : candidates) {
        if (!(file.lastModified().toUTC() < cutoff))
            continue;
        QFile victim(file.filePath());
        errno = 0;
        if (victim.remove()) {
            deleted << file.fileName();
        } else {
            const int error = errno;
            failed << _("backup_cleanup_failed_file",
                        {{"name", file.fileName()},
                         {"error", i18n::reason_text(platform::reason_from_file_device(victim, error))}});
        }
    }
    if (!deleted.isEmpty())
        database::db_session([&](database::Session& s) {
            for (const QString& name : deleted) {
                const QVariant id =
                    s.scalar(QStringLiteral("SELECT id FROM backups WHERE filename = ? ORDER BY id LIMIT 1"), {name});
                if (!id.isNull())
                    s.remove<BackupRecord>(id.toLongLong());
            }
        });
    if (!failed.isEmpty())
        throw std::runtime_error(
            _("backup_cleanup_failed", {{"names", failed.join(QStringLiteral(", "))}}).toStdString());
    return deleted;
}

std::vector<BackupRecord> list_backups()
{
    return database::db_session([](database::Session& s) {
        return s.select<BackupRecord>(QStringLiteral("ORDER BY created_at DESC, id DESC LIMIT 50"));
    });
}

std::optional<BackupRecord> get_last_backup()
{
    auto rows = database::db_session([](database::Session& s) {
        return s.select<BackupRecord>(QStringLiteral("ORDER BY created_at DESC, id DESC LIMIT 1"));
    });
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

QString format_size(std::optional<qint64> size_bytes)
{
    if (!size_bytes || *size_bytes == 0)
        return QStringLiteral("–");
    const qint64 size = *size_bytes;
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return one_decimal(double(size) / 1024.0) + QStringLiteral(" KB");
    return one_decimal(double(size) / 1048576.0) + QStringLiteral(" MB");
}

// ---------------------------------------------------------------------------------------------

void set_rclone_timeout_for_tests(int milliseconds)
{
    g_rclone_timeout_ms = milliseconds;
}

void set_step_hook_for_tests(std::function<void(const QString& step)> hook)
{
    g_step_hook = std::move(hook);
}

} // namespace backup_service
