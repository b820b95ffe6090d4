#pragma once

// The long steps of a contact import, with a progress dialog once a step takes longer than
// half a second: reading the file off the GUI thread (the window keeps answering) and storing
// the contacts, which a cancel undoes completely.

#include "services/import_service.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

class QWidget;

namespace ui::contacts {

/// How long an import step runs before its progress dialog shows, in milliseconds.
inline constexpr int IMPORT_PROGRESS_AFTER_MS = 500;

/// Test seam: the progress dialogs show after `ms` instead (0: at the step's first progress),
/// so that a test catches them whatever the machine's speed; a negative value restores
/// IMPORT_PROGRESS_AFTER_MS.
void set_progress_after_for_tests(int ms);

/// Reads the contacts; ends early (import_service::ImportCancelled) once its stop is requested.
using ContactsReader = std::function<import_service::ParsedContacts(const std::stop_token& stop)>;

/// Runs `read` off the GUI thread while the window keeps answering; a progress dialog over
/// `parent` shows after IMPORT_PROGRESS_AFTER_MS. No value when the user cancelled: this returns
/// at once and requests the reading's stop, so that it ends soon after and lets go of what it
/// read; it stores nothing. What `read` throws is thrown here, in the GUI thread.
std::optional<import_service::ParsedContacts> read_in_background(QWidget* parent, const ContactsReader& read);

/// The contacts of the vCard (`vcard`) or CSV file `path`, read by read_in_background. A file
/// larger than import_service::MAX_IMPORT_BYTES is refused with a platform::ValueError in the
/// user's language before it is read, and anything but a regular file or a folder (a device, a
/// FIFO, a socket, or a link to one) with a platform::FileError (NotAFile).
std::optional<import_service::ParsedContacts> read_import_file(QWidget* parent, const QString& path, bool vcard);

/// Stores the contacts (import_service::import_contacts) with a progress dialog after
/// IMPORT_PROGRESS_AFTER_MS; returns (imported, skipped), or no value when the user cancelled,
/// in which case nothing is stored.
std::optional<std::pair<int, int>> store_imported(QWidget* parent, qint64 profile_id,
                                                  const import_service::ParsedContacts& contacts);

} // namespace ui::contacts
