#include "ui/contacts/contact_import.h"

#include "i18n.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>

#include <exception>
#include <memory>

using i18n::_;

namespace ui::contacts {
namespace {

/// What the reading thread hands back, and the GUI thread's request to stop it.
struct ReadOutcome {
    std::stop_source stop;
    QMutex mutex;
    bool done = false;
    import_service::ParsedContacts contacts;
    std::exception_ptr error;

    bool is_done()
    {
        const QMutexLocker lock(&mutex);
        return done;
    }
};

int g_progress_after_ms = -1;

int progress_after_ms() { return g_progress_after_ms >= 0 ? g_progress_after_ms : IMPORT_PROGRESS_AFTER_MS; }

} // namespace

void set_progress_after_for_tests(int ms) { g_progress_after_ms = ms; }

std::optional<import_service::ParsedContacts> read_in_background(QWidget* parent, const ContactsReader& read)
{
    // Shared with the thread, which may outlive this call when the user cancels. The global
    // pool is waited for when the application ends.
    auto outcome = std::make_shared<ReadOutcome>();
    QThreadPool::globalInstance()->start([outcome, read] {
        import_service::ParsedContacts contacts;
        std::exception_ptr error;
        try {
            contacts = read(outcome->stop.get_token());
        } catch (const import_service::ImportCancelled&) {
            // Cancelled: nobody waits for the contacts, and what was read is gone already.
        } catch (...) {
            error = std::current_exception();
        }
        const QMutexLocker lock(&outcome->mutex);
        outcome->contacts = std::move(contacts);
        outcome->error = error;
        outcome->done = true;
    });

    QProgressDialog progress(_("con_import_reading"), _("common_cancel"), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progress_after_ms());
    progress.setValue(0);
    QTimer wake; // ends each wait below, so the reader's end is seen within 10 ms
    wake.start(10);
    while (!outcome->is_done() && !progress.wasCanceled()) {
        // Until the dialog shows, clicks and keys wait: no second import starts under this one.
        const QEventLoop::ProcessEventsFlags flags =
            progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    if (!outcome->is_done()) {
        outcome->stop.request_stop();
        return std::nullopt;
    }
    progress.reset();

    const QMutexLocker lock(&outcome->mutex);
    if (outcome->error)
        std::rethrow_exception(outcome->error); // in the GUI thread, where its box is shown
    return std::move(outcome->contacts);
}

std::optional<import_service::ParsedContacts> read_import_file(QWidget* parent, const QString& path, bool vcard)
{
    // Only a regular file (links followed) is read: a device never ends, and a FIFO's reader
    // would wait for a writer for ever (and the program with it when it quits, as it waits for
    // the reading thread). The reader refuses them too; here the user reads why in their language.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw platform::FileError(platform::FileError::Kind::ReadFile, path,
                                  platform::SystemReason{platform::SystemReason::Code::NotAFile,
                                                         QStringLiteral("not a regular file")});
    // Refused before a byte is read: its text and records would take many times its size.
    if (info.size() > import_service::MAX_IMPORT_BYTES)
        throw platform::ValueError(
            _("con_import_too_large", {{"n", import_service::MAX_IMPORT_BYTES / (1024 * 1024)}}));
    return read_in_background(parent, [path, vcard](const std::stop_token& stop) {
        return vcard ? import_service::parse_vcard(path, stop) : import_service::parse_contacts_csv(path, stop);
    });
}

std::optional<std::pair<int, int>> store_imported(QWidget* parent, qint64 profile_id,
                                                  const import_service::ParsedContacts& contacts)
{
    QProgressDialog progress(_("con_import_storing"), _("common_cancel"), 0, int(contacts.size()), parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progress_after_ms());
    try {
        // Once shown, the modal dialog's setValue lets the events in, a click on cancel too.
        return import_service::import_contacts(profile_id, contacts, [&progress](int stored, int) {
            progress.setValue(stored);
            return !progress.wasCanceled();
        });
    } catch (const import_service::ImportCancelled&) {
        return std::nullopt;
    }
}

} // namespace ui::contacts
