#pragma once

// Contact rules: the active profile, the contact list with its search and filters, contacts
// from field maps, tags, the communication log, attachments copied into the data folder and the
// contact's next action. Every operation opens its own unit of work and returns detached
// snapshots; the relations named in each contract are loaded, all others stay unloaded.

#include "database/models.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace contact_controller {

/// The fifteen keys of a contact field map that are written to the contact; any other key is
/// ignored as a field. `tag_names` (a list of names) is read separately.
const QStringList& _contact_fields();

/// The id of the active profile: the first one flagged default (soft-deleted or not), else the
/// first live one, else a new default profile "Mein Profil" created and committed.
qint64 get_default_profile_id();

/// The profile's live contacts ordered by name (byte-wise), tags loaded. `search` (when not
/// empty) is a substring of name, company, e-mail, phone or city, folding case for A–Z only;
/// "%" and "_" in it act as wildcards. `type_filter` is a lower-case ContactType value, or empty
/// or "all" for every type. Every id in `tag_ids` must be carried. Throws ValueError for an
/// unknown type filter.
std::vector<models::Contact> get_all_contacts(qint64 profile_id, const QString& search = {},
                                              const QString& type_filter = QStringLiteral("all"),
                                              const std::vector<qint64>& tag_ids = {});
/// The global search's contact source: the first `limit` contacts of get_all_contacts() with
/// `query` as search text (A–Z folding, % and _ as wildcards), in name order, `tags` loaded.
std::vector<models::Contact> search_contacts(qint64 profile_id, const QString& query, int limit = 5);

/// What a row of the contact list shows of a contact.
struct ContactRow {
    qint64 id = 0;
    QString name;
    std::optional<QString> company;
    std::optional<models::ContactType> contact_type;
    std::optional<QDate> next_action_date;
};

/// The contacts get_all_contacts() lists (same filters and order), read as list rows alone: no
/// relation, no stamps, so that a search over thousands of contacts stays quick.
std::vector<ContactRow> get_contact_rows(qint64 profile_id, const QString& search = {},
                                         const QString& type_filter = QStringLiteral("all"));

/// What a choice of a contact (in a document's form) shows of it.
struct ContactChoice {
    qint64 id = 0;
    QString name;
    std::optional<QString> company;
};

/// The ids of the contacts get_contact_rows(profile_id) lists, in its order: one statement
/// answered from an index; a choice reads what it shows by get_contact_choices_by_ids().
std::vector<qint64> get_contact_choice_ids(qint64 profile_id);
/// What a choice shows of the contacts of these ids, one per id in their order, deleted contacts
/// included; an id of no contact gives a choice with that id alone. One statement.
std::vector<ContactChoice> get_contact_choices_by_ids(const std::vector<qint64>& ids);

/// The live contact with tags loaded; no value when it does not exist or is soft-deleted.
std::optional<models::Contact> get_contact(qint64 contact_id);

/// Inserts a contact of the profile from the whitelisted keys of `data` (null values stored as
/// null) and links the names of `tag_names`. Returns it with tags loaded. Throws ValueError for
/// a value that does not fit its field; a missing or null `name` fails the insert. Nothing is
/// stored on failure.
models::Contact create_contact(qint64 profile_id, const QVariantMap& data);

/// Writes every whitelisted key present in `data` (a null value clears the field; a missing key
/// keeps it) and, only when `data` holds `tag_names`, makes the contact's tags exactly those
/// names (null = none). Acts on soft-deleted contacts too. Returns the contact with tags loaded.
/// Throws NotFoundError for an id that does not exist; nothing is written on failure.
models::Contact update_contact(qint64 contact_id, const QVariantMap& data);

/// Marks the contact deleted; its gigs, documents, entries and tag links stay. Nothing for an
/// id that does not exist.
void soft_delete_contact(qint64 contact_id);

/// Sets the contact's next action; an empty or missing text clears text and date. Nothing for
/// an id that does not exist.
void set_next_action(qint64 contact_id, const std::optional<QString>& text,
                     std::optional<QDate> action_date = std::nullopt);

/// Logs the contact's next action as done (kind "contact", the contact's profile) and clears it,
/// in one unit of work. Nothing for a missing contact or one without next-action text.
void complete_next_action(qint64 contact_id);

/// The profile's live contacts whose next-action text is set; no relation loaded.
std::vector<models::Contact> get_contacts_needing_action(qint64 profile_id);

/// Every tag ordered by name (byte-wise).
std::vector<models::Tag> get_all_tags();

/// Creates a tag with the trimmed name; fails when the name exists already.
models::Tag create_tag(const QString& name, const QString& color = QStringLiteral("#5c6bc0"));

/// The contact's communication entries, newest first.
std::vector<models::CommunicationLog> get_comm_log(qint64 contact_id);

/// Adds a communication entry. `direction` is "in" or "out", `comm_type` one of "call", "email",
/// "note", "message" (ValueError otherwise, before anything is written). Subject and notes are
/// stored unchanged (empty stays empty); `date` defaults to now (UTC).
models::CommunicationLog add_comm_entry(qint64 contact_id, const QString& direction, const QString& comm_type,
                                        const QString& subject = QString(), const QString& notes = QString(),
                                        std::optional<QDateTime> date = std::nullopt);

/// Deletes a communication entry for good; nothing for an id that does not exist.
void delete_comm_entry(qint64 entry_id);

/// The contact's attachments, newest upload first.
std::vector<models::ContactFile> get_contact_files(qint64 contact_id);

/// Copies the file into attachments/contacts/<id>/ as "<32 hex digits>_<file name>" (content,
/// modification time and permission bits) and records it. Throws std::runtime_error with the
/// file system's message when the source cannot be read or the store cannot be written; on any
/// failure neither a file nor a record is left behind.
models::ContactFile attach_file(qint64 contact_id, const QString& source_path);

/// Deletes the attachment record and its stored copy. Only a copy that lies inside the
/// attachment store is removed; one already gone or that cannot be removed is passed over.
/// Nothing for an id that does not exist.
void delete_contact_file(qint64 file_id);

} // namespace contact_controller
