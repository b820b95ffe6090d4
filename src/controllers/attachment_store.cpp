#include "controllers/attachment_store.h"

#include "config.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/owner_only.h"
#include "platform/save_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>
#include <utility>

namespace attachment_store {
namespace {

// An earlier version wrote a copy in flight beside its final file under this mark and the final
// name. A user may have given a file such a name too, so these files are never removed.
const QString EARLIER_PENDING_MARK = QStringLiteral(".tarvello-pending-");

std::function<void(const QString&)> g_step_hook;

void step_done(const QString& step)
{
    if (g_step_hook)
        g_step_hook(step);
}

/// Whether something, a dangling link included, occupies `path`.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString store_root()
{
    return clean_path(config::ATTACHMENTS_DIR());
}

QString pending_root()
{
    return QDir(store_root()).filePath(PENDING_FOLDER);
}

/// The regular files below `root` whose names match `name_filters` (none: every name). Links
/// are neither listed nor followed, so nothing outside the store is ever reached.
QStringList files_below(const QString& root, const QStringList& name_filters)
{
    QStringList found;
    QDirIterator walk(root, name_filters, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        if (!info.isSymLink() && info.isFile())
            found << path;
    }
    return found;
}

/// Every path a media or attachment record names, clean.
QSet<QString> recorded_paths()
{
    return database::db_session([](database::Session& s) {
        QSet<QString> paths;
        for (const QVariantList& row :
             s.rows(QStringLiteral("SELECT filepath FROM gig_files UNION ALL SELECT filepath FROM contact_files")))
            paths.insert(clean_path(row.value(0).toString()));
        return paths;
    });
}

/// Renames `from` to `to` in one step that never replaces a file there and never copies, then
/// syncs the folder of `to`. A sync that fails leaves the name to the file system's own flush;
/// should a power cut undo the rename, the next start gives the name again.
bool rename_into_place(const QString& from, const QString& to, platform::SystemReason* reason = nullptr)
{
    try {
        platform::rename_without_replacing(from, to);
    } catch (const platform::FileError& e) {
        if (reason)
            *reason = e.system_reason();
        return false;
    }
    try {
        platform::sync_folder(QFileInfo(to).absolutePath());
    } catch (const platform::FileError&) {
    }
    return true;
}

/// A copy of the user's `source` that could not be stored, said of that file: the store's own
/// folders and names are none the user chose.
[[noreturn]] void fail_storing(const QString& source, platform::SystemReason reason)
{
    throw platform::FileError(platform::FileError::Kind::StoreCopy, QDir::toNativeSeparators(source),
                              std::move(reason));
}

/// The store's `folder` lies on another disk, or on another mount of the same one: a rename
/// cannot give a copy its name there. Said of the folder, which the user can move back.
[[noreturn]] void refuse_other_disk(const QString& folder)
{
    throw platform::ValueError(i18n::_("common_err_store_other_disk", {{"path", QDir::toNativeSeparators(folder)}}));
}

enum class Naming { NotWanted, Named, Failed };

/// Gives `copy` the name `final_path` when a record names that path and no file is there.
Naming name_for_record(const QString& copy, const QString& final_path, const QSet<QString>& recorded)
{
    if (!recorded.contains(clean_path(final_path)) || occupied(final_path))
        return Naming::NotWanted;
    try {
        make_folder(QFileInfo(final_path).absolutePath());
    } catch (const platform::FileError&) {
        return Naming::Failed;
    }
    return rename_into_place(copy, final_path) ? Naming::Named : Naming::Failed;
}

/// Removes the empty folders below `root`, the deepest first; `root` itself stays.
void remove_empty_folders(const QString& root)
{
    QStringList folders;
    QDirIterator walk(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (!walk.fileInfo().isSymLink())
            folders << path;
    }
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        QDir().rmdir(*it); // fails, as it should, for a folder that is not empty
}

/// What the walk in the pending folder does with each file there: the copies whose record was
/// stored get their final names, everything else goes (copies without a record, the temporary
/// files of copies cut short).
void finish_in_flight(const QString& root, const QSet<QString>& recorded)
{
    const QDir pending(root);
    for (const QString& path : files_below(root, {})) {
        if (recorded.contains(clean_path(path)))
            continue; // a record's own file, wherever it lies
        const QString final_path = QDir(store_root()).filePath(pending.relativeFilePath(path));
        // What cannot be renamed now is tried again at the next start.
        if (name_for_record(path, final_path, recorded) == Naming::NotWanted)
            QFile::remove(path);
    }
    remove_empty_folders(root);
}

/// The earlier version's copies beside their final files: only those whose record was stored
/// get their final names; no such file is removed. Returns false when one could not be named.
bool finish_earlier_copies(const QSet<QString>& recorded, const QStringList& copies)
{
    bool complete = true;
    for (const QString& path : copies) {
        const QFileInfo info(path);
        if (recorded.contains(clean_path(path)))
            continue;
        const QString final_path = info.dir().filePath(info.fileName().mid(EARLIER_PENDING_MARK.size()));
        if (name_for_record(path, final_path, recorded) == Naming::Failed)
            complete = false;
    }
    return complete;
}

} // namespace

QString clean_path(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString pending_path(const QString& final_path)
{
    const QString below = QDir(store_root()).relativeFilePath(clean_path(final_path));
    if (below.isEmpty() || below == QLatin1String("..") || below.startsWith(QLatin1String("../")) ||
        QDir::isAbsolutePath(below))
        throw std::logic_error("a copy in flight must lie inside the attachment store");
    return QDir(pending_root()).filePath(below);
}

bool stored_record_uses(database::Session& s, const QString& path, qint64 except_gig_file_id)
{
    const QString clean = clean_path(path);
    // However a path is spelt, its last name stands in it as it is: only the records whose
    // path holds that name are compared.
    const QString name = QFileInfo(clean).fileName();
    const auto rows =
        s.rows(QStringLiteral("SELECT filepath FROM gig_files WHERE id <> ? AND instr(filepath, ?) > 0 "
                              "UNION ALL SELECT filepath FROM contact_files WHERE instr(filepath, ?) > 0"),
               {except_gig_file_id, name, name});
    for (const QVariantList& row : rows)
        if (clean_path(row.value(0).toString()) == clean)
            return true;
    return false;
}

bool name_in_use(const QDir& folder, const QString& name)
{
    const QString path = folder.absoluteFilePath(name);
    return occupied(path) || occupied(pending_path(path));
}

void make_folder(const QString& folder)
{
    const QString data = clean_path(config::DATA_DIR());
    QStringList made;
    for (QString level = clean_path(folder); level.startsWith(data + QLatin1Char('/')) && !QFileInfo(level).isDir();
         level = QFileInfo(level).absolutePath())
        made.prepend(level);
    platform::make_private_path(config::DATA_DIR(), folder);
    // A new folder's own name lives in its parent.
    for (const QString& level : made)
        platform::sync_folder(QFileInfo(level).absolutePath());
}

void copy_pending(const QString& source_path, const QString& final_path)
{
    const QString pending = pending_path(final_path);
    const QString final_folder = QFileInfo(final_path).absolutePath();
    try {
        make_folder(QFileInfo(pending).absolutePath());
        make_folder(final_folder);
    } catch (const platform::FileError& e) {
        fail_storing(source_path, e.system_reason());
    }
    // The copy takes its final name by a rename, which cannot cross to another disk (a folder of
    // the store linked there) or to another mount (one bind-mounted there): refused before
    // anything is copied.
    if (!platform::same_mount(QFileInfo(pending).absolutePath(), final_folder))
        refuse_other_disk(final_folder);
    try {
        platform::copy_file(source_path, pending, platform::Access::OwnerOnly);
        platform::sync_folder(QFileInfo(pending).absolutePath());
    } catch (const platform::FileError& e) {
        QFile::remove(pending);
        if (e.kind() == platform::FileError::Kind::ReadFile)
            throw; // it names the user's file already
        fail_storing(source_path, e.system_reason());
    }
    step_done(QStringLiteral("copied"));
}

void give_final_name(const QString& source_path, const QString& final_path, const std::function<void()>& remove_record)
{
    step_done(QStringLiteral("recorded"));
    // One file system: the copy has one of its two names at every moment, and never replaces a
    // file that took the final name meanwhile.
    platform::SystemReason reason;
    if (!rename_into_place(pending_path(final_path), final_path, &reason)) {
        remove_record();
        discard_pending(final_path);
        // The folder was mounted elsewhere since the copy was made.
        if (reason.code == platform::SystemReason::Code::OtherDisk)
            refuse_other_disk(QFileInfo(final_path).absolutePath());
        fail_storing(source_path, std::move(reason));
    }
    step_done(QStringLiteral("named"));
}

void discard_pending(const QString& final_path) noexcept
{
    try {
        QFile::remove(pending_path(final_path));
    } catch (...) {
    }
}

void finish_pending_copies()
{
    const QString root = pending_root();
    const QFileInfo root_info(root);
    // Without the pending folder the store was last written by an earlier version, or comes
    // from its archive: its copies in flight lie beside the final files.
    const bool earlier_layout = !root_info.exists() && !root_info.isSymLink();
    const bool own_folder = root_info.isDir() && !root_info.isSymLink();
    const QStringList in_flight = own_folder ? files_below(root, {}) : QStringList{};
    const QStringList earlier =
        earlier_layout ? files_below(store_root(), {EARLIER_PENDING_MARK + QLatin1Char('*')}) : QStringList{};
    const QSet<QString> recorded = in_flight.isEmpty() && earlier.isEmpty() ? QSet<QString>{} : recorded_paths();
    if (own_folder)
        finish_in_flight(root, recorded);
    // The pending folder marks the store as searched; a copy that could not be named yet keeps
    // the search for the next start.
    if (earlier_layout && finish_earlier_copies(recorded, earlier)) {
        try {
            make_folder(root);
        } catch (const platform::FileError&) {
        }
    }
}

void set_step_hook_for_tests(std::function<void(const QString& step)> hook)
{
    g_step_hook = std::move(hook);
}

} // namespace attachment_store
