#include "controllers/attachment_store.h"

#include "config.h"
#include "platform/errors.h"
#include "platform/save_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace attachment_store {
namespace {

// Hidden, and unlike any name this program gives a finished copy.
const QString PENDING_MARK = QStringLiteral(".tarvello-pending-");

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

QString final_path_of(const QFileInfo& pending)
{
    return pending.dir().filePath(pending.fileName().mid(PENDING_MARK.size()));
}

/// The pending copies below the store: regular files whose name carries the mark. Links are
/// neither listed nor followed, so nothing outside the store is ever reached. The walk runs at
/// every start, over every attachment: the database is asked only about the marked files.
QStringList pending_copies()
{
    QStringList found;
    QDirIterator walk(config::ATTACHMENTS_DIR(), {PENDING_MARK + QLatin1Char('*')},
                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.fileName().startsWith(PENDING_MARK) && !info.isSymLink() && info.isFile())
            found << path;
    }
    return found;
}

} // namespace

QString pending_path(const QString& final_path)
{
    const QFileInfo info(final_path);
    return info.dir().filePath(PENDING_MARK + info.fileName());
}

bool stored_record_uses(database::Session& s, const QString& path, qint64 except_gig_file_id)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return s
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM gig_files WHERE id <> ? AND filepath IN (?, ?))"
                               " OR EXISTS (SELECT 1 FROM contact_files WHERE filepath IN (?, ?))"),
                {except_gig_file_id, path, clean, path, clean})
        .toBool();
}

bool name_in_use(const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    return occupied(path) || occupied(pending_path(path));
}

void copy_pending(const QString& source_path, const QString& final_path)
{
    platform::copy_file(source_path, pending_path(final_path), platform::Access::OwnerOnly);
    step_done(QStringLiteral("copied"));
}

void give_final_name(const QString& final_path)
{
    step_done(QStringLiteral("recorded"));
    const QString pending = pending_path(final_path);
    QFile file(pending);
    // A rename in one folder: the copy has one of its two names at every moment. It never
    // replaces a file that took the final name meanwhile.
    if (!file.rename(final_path))
        throw platform::FileError(platform::FileError::Kind::WriteFile, QDir::toNativeSeparators(final_path),
                                  file.errorString());
    step_done(QStringLiteral("named"));
}

void discard_pending(const QString& final_path) noexcept
{
    QFile::remove(pending_path(final_path));
}

void finish_pending_copies()
{
    const QStringList pending = pending_copies();
    if (pending.isEmpty())
        return;
    database::db_session([&](database::Session& s) {
        for (const QString& path : pending) {
            if (stored_record_uses(s, path))
                continue; // a record's own file, whatever its name looks like
            const QString final_path = final_path_of(QFileInfo(path));
            // What cannot be renamed or removed now is tried again at the next start.
            if (stored_record_uses(s, final_path) && !occupied(final_path))
                QFile::rename(path, final_path);
            else
                QFile::remove(path);
        }
    });
}

void set_step_hook_for_tests(std::function<void(const QString& step)> hook)
{
    g_step_hook = std::move(hook);
}

} // namespace attachment_store
