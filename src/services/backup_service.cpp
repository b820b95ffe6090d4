#include "services/backup_service.h"

#include "config.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/zip_archive.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

namespace backup_service {

using models::BackupRecord;

namespace {

const QString WRONG_PASSWORD = QStringLiteral("Falsches Passwort oder beschädigte Datei.");
const QString PASSWORD_REQUIRED = QStringLiteral("Backup ist verschlüsselt – Passwort erforderlich.");
const QString RCLONE_MISSING = QStringLiteral("rclone nicht gefunden. Bitte installieren: https://rclone.org/install/");
const QString RCLONE_TIMEOUT = QStringLiteral("Timeout: rclone hat nicht innerhalb von 120 Sekunden geantwortet.");

const QString DB_ENTRY = QStringLiteral("tarvello.db");
const QString ATTACHMENTS_ENTRY = QStringLiteral("attachments");

constexpr int RCLONE_TIMEOUT_MS = 120000;
constexpr qint64 CHUNK = qint64(1) << 20;

int g_rclone_timeout_ms = 0;
std::function<void(const QString&)> g_step_hook;

[[noreturn]] void file_error(const QString& what, const QString& path, const QString& detail)
{
    throw std::runtime_error((what + QStringLiteral(" „") + path + QStringLiteral("“: ") + detail).toStdString());
}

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
        file_error(QStringLiteral("Verschieben fehlgeschlagen von"), from,
                   QStringLiteral("nach „%1“: %2").arg(to, QString::fromLocal8Bit(error.message())));
}

void remove_path(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(fs_path(path), error);
    if (error)
        file_error(QStringLiteral("Löschen fehlgeschlagen:"), path, QString::fromLocal8Bit(error.message()));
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
    QFile in(enc_path);
    if (!in.open(QIODevice::ReadOnly))
        file_error(QStringLiteral("Datei kann nicht gelesen werden:"), enc_path, in.errorString());
    const qint64 size = in.size();
    if (size < SALT_BYTES + NONCE_BYTES + TAG_BYTES)
        throw platform::ValueError(WRONG_PASSWORD);
    const QByteArray salt = in.read(SALT_BYTES);
    const QByteArray nonce = in.read(NONCE_BYTES);
    const qint64 ciphertext_bytes = size - SALT_BYTES - NONCE_BYTES - TAG_BYTES;
    QByteArray tag;
    if (in.seek(size - TAG_BYTES))
        tag = in.read(TAG_BYTES);
    if (salt.size() != SALT_BYTES || nonce.size() != NONCE_BYTES || tag.size() != TAG_BYTES ||
        !in.seek(SALT_BYTES + NONCE_BYTES))
        file_error(QStringLiteral("Datei kann nicht gelesen werden:"), enc_path, in.errorString());

    QByteArray key = derive_key(password, salt);
    platform::crypto::AesGcm cipher(platform::crypto::AesGcm::Direction::Decrypt, key, nonce);
    wipe(key);

    // QSaveFile writes into a temporary file beside the target and renames it only on commit,
    // so unverified plain bytes never take the target's name.
    QSaveFile out(out_path);
    if (!out.open(QIODevice::WriteOnly))
        file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (qint64 remaining = ciphertext_bytes; remaining > 0;) {
        const qint64 got = in.read(buffer.data(), std::min(CHUNK, remaining));
        if (got <= 0)
            file_error(QStringLiteral("Datei kann nicht gelesen werden:"), enc_path, in.errorString());
        remaining -= got;
        cipher.update(buffer.constData(), got, buffer.data());
        if (out.write(buffer.constData(), got) != got)
            file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
    }
    if (!cipher.finish_decrypt(tag)) {
        out.cancelWriting();
        throw platform::ValueError(WRONG_PASSWORD);
    }
    if (!out.commit())
        file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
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

/// Unpacks every entry of `archive_path` below `target_dir` as regular files and folders.
void extract_archive(const QString& archive_path, const QString& target_dir)
{
    const auto reader_error = [](const std::exception& e) {
        return std::runtime_error(
            (QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: ") + platform::error_text(e)).toStdString());
    };
    std::unique_ptr<platform::ZipReader> reader;
    std::vector<platform::ZipEntry> entries;
    try {
        reader = std::make_unique<platform::ZipReader>(archive_path);
        entries = reader->entries();
    } catch (const std::runtime_error& e) {
        throw reader_error(e);
    }
    const QString root = QDir::cleanPath(target_dir) + QLatin1Char('/');
    for (const platform::ZipEntry& entry : entries) {
        const QStringList parts = safe_parts(entry.name);
        if (parts.isEmpty()) {
            if (entry.is_directory)
                continue;
            throw platform::ValueError(QStringLiteral("Ungültiger Eintrag im Backup: „%1“.").arg(entry.name));
        }
        const QString path = QDir::cleanPath(root + parts.join(QLatin1Char('/')));
        if (!path.startsWith(root))
            throw platform::ValueError(QStringLiteral("Ungültiger Eintrag im Backup: „%1“.").arg(entry.name));
        const QString folder = entry.is_directory ? path : QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            file_error(QStringLiteral("Ordner kann nicht angelegt werden:"), folder, QStringLiteral("mkpath"));
        if (entry.is_directory)
            continue;
        if (QFileInfo(path).isDir())
            throw platform::ValueError(QStringLiteral("Ungültiger Eintrag im Backup: „%1“.").arg(entry.name));
        try {
            reader->extract_to(entry.index, path);
        } catch (const std::runtime_error& e) {
            throw reader_error(e);
        }
    }
}

/// Opens the unpacked database and runs SQLite's quick check; anything but "ok" refuses it.
void check_database(const QString& path)
{
    const QString damaged = QStringLiteral("Die Datenbank im Backup ist beschädigt: %1");
    QStringList findings;
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA quick_check");
        while (check.executeStep())
            findings << QString::fromUtf8(check.getColumn(0).getText());
    } catch (const SQLite::Exception& e) {
        throw platform::ValueError(damaged.arg(QString::fromUtf8(e.what())));
    }
    if (findings != QStringList{QStringLiteral("ok")})
        throw platform::ValueError(damaged.arg(findings.join(QStringLiteral("; "))));
}

/// The moves a restore has made, so that they can be undone in reverse order.
class Replacement {
  public:
    explicit Replacement(QString aside_dir) : _aside(std::move(aside_dir)) {}

    void move_aside(const QString& live_path, const QString& aside_name)
    {
        const QString aside = QDir(_aside).filePath(aside_name);
        move_path(live_path, aside);
        _steps.push_back({live_path, aside});
    }

    void place(const QString& new_path, const QString& live_path)
    {
        move_path(new_path, live_path);
        _steps.push_back({live_path, QString()});
    }

    /// Undoes every step; returns false when one of them could not be undone.
    bool undo() noexcept
    {
        bool complete = true;
        for (auto it = _steps.rbegin(); it != _steps.rend(); ++it) {
            try {
                if (it->aside.isEmpty())
                    remove_path(it->live);
                else
                    move_path(it->aside, it->live);
            } catch (const std::exception&) {
                complete = false;
            }
        }
        _steps.clear();
        return complete;
    }

  private:
    struct Step {
        QString live;  ///< the path in the data folder
        QString aside; ///< where the old item waits; empty for an item put in place
    };
    QString _aside;
    std::vector<Step> _steps;
};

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

} // namespace

// ---------------------------------------------------------------------------------------------
// Making a backup

QString create_local_backup(bool encrypt, const QString& password)
{
    const bool encrypted = encrypt && !password.isEmpty();
    const QString name = QStringLiteral("tarvello_backup_") +
                         platform::clock::now_local().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                         QStringLiteral(".zip");
    const QDir backup_dir(config::BACKUP_DIR());
    if (!QDir().mkpath(backup_dir.path()))
        file_error(QStringLiteral("Ordner kann nicht angelegt werden:"), backup_dir.path(), QStringLiteral("mkpath"));

    // Everything is built in a private folder inside the backups folder and only the finished
    // file is renamed into place: a failure leaves no partial or (when encrypting) plain archive
    // behind, since the folder goes with all its content when this function ends.
    QTemporaryDir staging(backup_dir.filePath(QStringLiteral(".staging-XXXXXX")));
    if (!staging.isValid())
        file_error(QStringLiteral("Temporärer Ordner kann nicht angelegt werden in"), backup_dir.path(),
                   staging.errorString());
    const QString zip_path = staging.filePath(name);
    {
        platform::ZipWriter writer(zip_path);
        if (QFileInfo::exists(config::DB_PATH())) {
            // The online backup includes what is committed but still in the write-ahead log.
            const QString copy = staging.filePath(DB_ENTRY);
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
    QString final_name = name;
    if (encrypted) {
        produced = encrypt_file(zip_path, password);
        final_name += QStringLiteral(".enc");
        step_done(QStringLiteral("encrypted"));
        QFile::remove(zip_path);
    }
    const QString final_path = backup_dir.filePath(final_name);
    move_path(produced, final_path);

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
    if (!in.open(QIODevice::ReadOnly))
        file_error(QStringLiteral("Datei kann nicht gelesen werden:"), src_path, in.errorString());
    const QByteArray salt = platform::crypto::random_bytes(SALT_BYTES);
    const QByteArray nonce = platform::crypto::random_bytes(NONCE_BYTES);
    QByteArray key = derive_key(password, salt);
    platform::crypto::AesGcm cipher(platform::crypto::AesGcm::Direction::Encrypt, key, nonce);
    wipe(key);

    const QString out_path = src_path + QStringLiteral(".enc");
    QSaveFile out(out_path);
    if (!out.open(QIODevice::WriteOnly))
        file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
    const auto put = [&](const char* bytes, qint64 size) {
        if (out.write(bytes, size) != size)
            file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
    };
    put(salt.constData(), salt.size());
    put(nonce.constData(), nonce.size());
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), CHUNK);
        if (got < 0)
            file_error(QStringLiteral("Datei kann nicht gelesen werden:"), src_path, in.errorString());
        if (got == 0)
            break;
        cipher.update(buffer.constData(), got, buffer.data());
        put(buffer.constData(), got);
    }
    const QByteArray tag = cipher.finish_encrypt();
    put(tag.constData(), tag.size());
    if (!out.commit())
        file_error(QStringLiteral("Datei kann nicht geschrieben werden:"), out_path, out.errorString());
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
        throw platform::ValueError(WRONG_PASSWORD);
    const QString out_path = info.dir().filePath(plain_name);
    decrypt_into(enc_path, password, out_path);
    return out_path;
}

// ---------------------------------------------------------------------------------------------
// Restore

void restore_backup(const QString& backup_path, const QString& password)
{
    const QDir data_dir(config::DATA_DIR());
    // Private (mode 0700) and inside the data folder: decrypted and unpacked data stays in the
    // user's own folder, and every move below is a rename on one file system.
    QTemporaryDir work(data_dir.filePath(QStringLiteral(".restore-XXXXXX")));
    if (!work.isValid())
        file_error(QStringLiteral("Temporärer Ordner kann nicht angelegt werden in"), data_dir.path(),
                   work.errorString());

    QString archive = backup_path;
    if (has_enc_suffix(backup_path)) {
        if (password.isEmpty())
            throw platform::ValueError(PASSWORD_REQUIRED);
        archive = work.filePath(QStringLiteral("backup.zip"));
        decrypt_into(backup_path, password, archive);
    }

    const QString extracted = work.filePath(QStringLiteral("extracted"));
    if (!QDir().mkpath(extracted))
        file_error(QStringLiteral("Ordner kann nicht angelegt werden:"), extracted, QStringLiteral("mkpath"));
    extract_archive(archive, extracted);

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
    }
    if (has_attachments && !QFileInfo(new_attachments).isDir())
        throw platform::ValueError(QStringLiteral("Ungültiger Eintrag im Backup: „%1“.").arg(ATTACHMENTS_ENTRY));

    const QString aside = work.filePath(QStringLiteral("previous"));
    if (!QDir().mkpath(aside))
        file_error(QStringLiteral("Ordner kann nicht angelegt werden:"), aside, QStringLiteral("mkpath"));
    Replacement replacement(aside);
    try {
        if (has_db) {
            database::close_all_connections();
            const QString live_db = config::DB_PATH();
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QString path = live_db + QLatin1String(suffix);
                if (path_exists(path))
                    replacement.move_aside(path, DB_ENTRY + QLatin1String(suffix));
            }
            step_done(QStringLiteral("database_moved_aside"));
            replacement.place(new_db, live_db);
            step_done(QStringLiteral("database_placed"));
        }
        if (has_attachments) {
            const QString live = config::ATTACHMENTS_DIR();
            if (path_exists(live))
                replacement.move_aside(live, ATTACHMENTS_ENTRY);
            step_done(QStringLiteral("attachments_moved_aside"));
            replacement.place(new_attachments, live);
            step_done(QStringLiteral("attachments_placed"));
        }
    } catch (const std::exception& e) {
        if (replacement.undo())
            throw;
        // The old data could not all be put back: keep it where it waits and say where.
        work.setAutoRemove(false);
        throw std::runtime_error(
            (platform::error_text(e) + QStringLiteral(" Die bisherigen Daten konnten nicht vollständig zurückgelegt "
                                                      "werden und liegen in „%1“.")
                                           .arg(aside))
                .toStdString());
    }
    // Success: the old data goes with the temporary folder.
}

// ---------------------------------------------------------------------------------------------
// Cloud copy

std::pair<bool, QString> sync_to_cloud(const QString& backup_path, const QString& remote)
{
    try {
        if (remote.startsWith(QLatin1Char('-')))
            // rclone would read it as an option.
            return {false,
                    QStringLiteral("Ungültiges rclone-Ziel „%1“: Ein Ziel darf nicht mit „-“ beginnen.").arg(remote)};
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            return {false, RCLONE_MISSING};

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
            return {false, process.errorString()};
        const int left_ms = int(std::max<qint64>(1, limit_ms - elapsed.elapsed()));
        if (!process.waitForFinished(left_ms) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            return {false, RCLONE_TIMEOUT};
        }
        const QString output =
            (QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError()))
                .trimmed();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {false, output.isEmpty() ? process.errorString() : output};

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
        return {false, platform::error_text(e)};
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
    const QFileInfoList candidates = dir.entryInfoList({QStringLiteral("tarvello_backup_*.zip")},
                                                       QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo& file : candidates) {
        if (!(file.lastModified().toUTC() < cutoff))
            continue;
        QFile victim(file.filePath());
        if (victim.remove())
            deleted << file.fileName();
        else
            failed << QStringLiteral("„%1“ (%2)").arg(file.fileName(), victim.errorString());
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
            (QStringLiteral("Alte Backups konnten nicht gelöscht werden: ") + failed.join(QStringLiteral(", ")))
                .toStdString());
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
