/*
 * Contact operations over database sessions, each public function opening its own db_session unit
 * of work. The contact list, its rows and its choice ids all build their WHERE clause with
 * contact_filter, so they list the same contacts in the same order: name byte-wise, then id. Tags
 * are read per contact by tags_of or for many contacts at once by load_tags, and a write that
 * carries tag_names runs _sync_tags inside that same unit of work before reloading the contact. An
 * attachment is handled in the order attachment_store needs: make the folder, copy_pending, store
 * the record, then give_final_name. Deleting an attachment commits the record's removal before its
 * copy goes.
 */
#include "controllers/contact_controller.h"

#include "controllers/record_rules.h"

#include "config.h"
#include "controllers/attachment_store.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_names.h"
#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace contact_controller {

using database::db_session;
using database::Session;
using models::CommDirection;
using models::CommType;
using models::CommunicationLog;
using models::Contact;
using models::ContactFile;
using models::ContactTag;
using models::ContactType;
using models::Profile;
using models::Tag;

namespace {

// The key whose value create_contact and update_contact read as tag names rather than as a field;
// its presence alone decides whether the tags are synced.
const QString TAG_NAMES = QStringLiteral("tag_names");

/// The columns the search text is matched against.
const QStringList SEARCHED_COLUMNS{QStringLiteral("name"), QStringLiteral("company"), QStringLiteral("email"),
                                   QStringLiteral("phone"), QStringLiteral("city")};

/// Stored texts that must be empty rather than null: a null QString is written as NULL.
QString non_null(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

/// The member with the lower-case value `text`. Unlike orm::parse_enum, the upper-case stored
/// names are not accepted: callers pass the values that filters and keys use.
template <orm::StoredEnum E> E parse_value(const QString& text)
{
    // enum_from_value gives no value for unknown text; the error then names both that text and the
    // type_name from EnumTraits.
    if (auto e = orm::enum_from_value<E>(text))
        return *e;
    const auto& type = orm::EnumTraits<E>::type_name;
    throw platform::ValueError(
        QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromUtf8(type.data(), qsizetype(type.size()))));
}

// Ordered by name, then id, so that tags with equal names keep a stable order; load_tags uses the
// same order.
std::vector<Tag> tags_of(Session& s, qint64 contact_id)
{
    return s.select<Tag>(QStringLiteral("JOIN contact_tags ON contact_tags.tag_id = tags.id "
                                        "WHERE contact_tags.contact_id = ? ORDER BY tags.name, tags.id"),
                         {contact_id});
}

/// Loads `tags` of every contact with one statement over `contact_ids_sql`, a subquery that
/// selects the ids of the contacts (bound with `params`).
void load_tags(Session& s, std::vector<Contact>& contacts, const QString& contact_ids_sql, const QVariantList& params)
{
    std::map<qint64, std::vector<Tag>> by_contact;
    // The contact_id column comes after all of the tag's columns, so its 0-based index equals
    // their count: with three tag columns it is read at index 3, while read_row reads the columns
    // before it.
    const qsizetype columns = qsizetype(orm::table_of<Tag>().columns.size());
    s.for_each_row(QStringLiteral("SELECT %1, contact_tags.contact_id FROM tags"
                                  " JOIN contact_tags ON contact_tags.tag_id = tags.id"
                                  " WHERE contact_tags.contact_id IN (%2) ORDER BY tags.name, tags.id")
                       .arg(orm::table_of<Tag>().column_list(), contact_ids_sql),
                   params, [&](sqlite3_stmt* row) {
                       // Rows arrive in name order, so each contact's vector keeps the order
                       // tags_of gives.
                       by_contact[orm::detail::int_from_stmt(row, int(columns))].push_back(
                           Session::read_row<Tag>(row));
                   });
    // Every contact is assigned a vector, an empty one when no tag is linked to it.
    for (Contact& contact : contacts) {
        auto found = by_contact.find(contact.id);
        contact.tags = found == by_contact.end() ? std::vector<Tag>{} : std::move(found->second);
    }
}

Contact with_tags(Session& s, Contact contact)
{
    contact.tags = tags_of(s, contact.id);
    return contact;
}

Contact reload_with_tags(Session& s, qint64 contact_id)
{
    // get does not filter on deleted_at, so an update of a soft-deleted contact still returns that
    // contact.
    auto contact = s.get<Contact>(contact_id);
    if (!contact)
        throw platform::NotFoundError(i18n::_("con_not_found", {{"nr", contact_id}}));
    return with_tags(s, std::move(*contact));
}

/// The names of a `tag_names` value: a list of texts; null counts as no names.
QStringList tag_names_of(const QVariant& value)
{
    // An invalid or null value gives no names, so in update_contact a null tag_names unlinks every
    // tag.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList names;
        for (const QVariant& item : value.toList()) {
            // Items must be QString exactly; numbers and other types are not converted.
            if (item.metaType().id() != QMetaType::QString)
                throw platform::ValueError(QStringLiteral("tag_names must hold texts only"));
            names << item.toString();
        }
        return names;
    }
    // Any other type, a single text included, is rejected.
    throw platform::ValueError(QStringLiteral("tag_names must be a list of tag names"));
}

/// Makes the tags of the contact exactly `names` (trimmed, blanks dropped, duplicates merged),
/// inside the caller's unit of work. Unlinked tags stay in the table; missing ones are created
/// with the default colour. Names match exactly, case included.
void _sync_tags(Session& s, qint64 contact_id, const QStringList& names)
{
    // Trimmed, blanks dropped, first occurrence kept: [" a", "a", ""] becomes ["a"].
    QStringList wanted;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !wanted.contains(trimmed))
            wanted << trimmed;
    }
    QStringList carried;
    // A link to a tag that is no longer wanted is deleted; a wanted one is carried over and not
    // inserted again.
    for (const Tag& tag : tags_of(s, contact_id)) {
        if (wanted.contains(tag.name))
            carried << tag.name;
        else
            s.exec(QStringLiteral("DELETE FROM contact_tags WHERE contact_id = ? AND tag_id = ?"),
                   {contact_id, tag.id});
    }
    for (const QString& name : wanted) {
        if (carried.contains(name))
            continue;
        // Exact, case-sensitive lookup by name; insert sets tag.id, which the link below uses.
        auto found = s.select<Tag>(QStringLiteral("WHERE tags.name = ?"), {name});
        Tag tag;
        if (found.empty()) {
            tag.name = name;
            s.insert(tag);
        } else {
            tag = std::move(found.front());
        }
        ContactTag link{contact_id, tag.id};
        s.insert(link);
    }
}

/// The extension of a file name with its dot: from the last dot on; empty without one. Leading
/// dots (a hidden file's name) do not start an extension.
QString extension_of(const QString& file_name)
{
    // Skips leading dots: ".bashrc" gives first 1 and last dot 0, so no extension; "..x.pdf" gives
    // first 2 and dot 3, so ".pdf"; "noext" gives dot -1, so empty.
    qsizetype first = 0;
    while (first < file_name.size() && file_name.at(first) == QLatin1Char('.'))
        ++first;
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot < first ? QString() : file_name.mid(dot);
}

/// The file type of a file name: its extension without the dot, upper case; empty without one.
QString file_type_of(const QString& file_name) { return non_null(extension_of(file_name).mid(1).toUpper()); }

/// Removes a stored copy only when it lies inside the attachment store, after resolving links
/// and "..": a record may point anywhere, and deleting a record must never delete a user's file
/// elsewhere. A copy that is gone or cannot be removed is passed over.
void remove_stored_copy(const QString& stored_path)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing store or a missing
    // copy ends here without removing anything.
    const QString store = QFileInfo(config::ATTACHMENTS_DIR()).canonicalFilePath();
    const QString file = QFileInfo(stored_path).canonicalFilePath();
    // Appending '/' keeps a sibling folder whose name starts with the store's name from counting
    // as inside it, and the store folder itself never matches.
    if (store.isEmpty() || file.isEmpty() || !file.startsWith(store + QLatin1Char('/')))
        return;
    QFile::remove(file);
}

} // namespace

const QStringList& _contact_fields()
{
    // A function-local static, built on the first call and returned by reference afterwards.
    static const QStringList fields{
        QStringLiteral("city"),     QStringLiteral("name"),        QStringLiteral("email"),
        QStringLiteral("notes"),    QStringLiteral("phone"),       QStringLiteral("email2"),
        QStringLiteral("phone2"),   QStringLiteral("rating"),      QStringLiteral("address"),
        QStringLiteral("company"),  QStringLiteral("country"),     QStringLiteral("website"),
        QStringLiteral("birthday"), QStringLiteral("postal_code"), QStringLiteral("contact_type")};
    return fields;
}

qint64 get_default_profile_id()
{
    // All three fallbacks run in one unit of work, so a new profile is committed together with the
    // lookups that found none.
    return db_session([](Session& s) -> qint64 {
        // A flagged profile is taken even when soft-deleted; the lowest id wins among several.
        auto flagged = s.select<Profile>(QStringLiteral("WHERE profiles.is_default = 1 ORDER BY profiles.id LIMIT 1"));
        if (!flagged.empty())
            return flagged.front().id;
        auto live = s.select<Profile>(QStringLiteral("WHERE profiles.deleted_at IS NULL ORDER BY profiles.id LIMIT 1"));
        if (!live.empty())
            return live.front().id;
        Profile profile;
        profile.name = QStringLiteral("Mein Profil");
        profile.is_default = true;
        s.insert(profile);
        return profile.id;
    });
}

namespace {

/// The WHERE clause and parameters of the contact list.
std::pair<QString, QVariantList> contact_filter(qint64 profile_id, const QString& search, const QString& type_filter,
                                                const std::vector<qint64>& tag_ids)
{
    // Every list starts from the profile's live contacts.
    QString where = QStringLiteral("WHERE contacts.profile_id = ? AND contacts.deleted_at IS NULL");
    QVariantList params{profile_id};
    if (!search.isEmpty()) {
        // The text is a LIKE pattern on purpose ("%" and "_" are wildcards), but always bound.
        QStringList matches;
        for (const QString& column : SEARCHED_COLUMNS) {
            // Each column binds its own copy of the search text, so a search adds five parameters.
            matches << QStringLiteral("contacts.") + column + QStringLiteral(" LIKE '%' || ? || '%'");
            params << search;
        }
        where += QStringLiteral(" AND (") + matches.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (!type_filter.isEmpty() && type_filter != QLatin1String("all")) {
        where += QStringLiteral(" AND contacts.contact_type = ?");
        // Parsed as a lower-case value, then bound as the enum's stored name; an unknown filter
        // throws before any query runs.
        params << orm::enum_name(parse_value<ContactType>(type_filter));
    }
    // One EXISTS clause per tag id, ANDed together, so a contact must carry every listed tag, not
    // just any of them.
    for (qint64 tag_id : tag_ids) {
        where += QStringLiteral(" AND EXISTS (SELECT 1 FROM contact_tags WHERE contact_tags.contact_id = contacts.id "
                                "AND contact_tags.tag_id = ?)");
        params << tag_id;
    }
    return {where, params};
}

std::vector<Contact> select_contacts(const std::pair<QString, QVariantList>& filter, int limit)
{
    QString tail = filter.first + QStringLiteral(" ORDER BY contacts.name COLLATE BINARY, contacts.id");
    QVariantList params = filter.second;
    // A negative limit means no LIMIT clause.
    if (limit >= 0) {
        tail += QStringLiteral(" LIMIT ?");
        params << limit;
    }
    return db_session([&](Session& s) {
        auto contacts = s.select<Contact>(tail, params);
        if (contacts.empty())
            return contacts;
        // With a limit the filter would match rows beyond it, so tags are loaded for exactly the
        // returned ids; without one the filter itself is reused as the subquery with its own
        // parameters.
        if (limit >= 0) {
            std::vector<qint64> ids;
            for (const Contact& c : contacts)
                ids.push_back(c.id);
            load_tags(s, contacts, orm::id_list(ids), {});
        } else {
            load_tags(s, contacts, QStringLiteral("SELECT contacts.id FROM contacts ") + filter.first, filter.second);
        }
        return contacts;
    });
}

} // namespace

std::vector<Contact> get_all_contacts(qint64 profile_id, const QString& search, const QString& type_filter,
                                      const std::vector<qint64>& tag_ids)
{
    // -1 asks select_contacts for no LIMIT.
    return select_contacts(contact_filter(profile_id, search, type_filter, tag_ids), -1);
}

std::vector<Contact> search_contacts(qint64 profile_id, const QString& query, int limit)
{
    // Returns early because a negative limit would otherwise mean no limit at all in
    // select_contacts.
    if (limit <= 0)
        return {};
    return select_contacts(contact_filter(profile_id, query, QString(), {}), limit);
}

std::vector<ContactRow> get_contact_rows(qint64 profile_id, const QString& search, const QString& type_filter)
{
    const auto [where, params] = contact_filter(profile_id, search, type_filter, {});
    return db_session([&](Session& s) {
        std::vector<ContactRow> out;
        s.for_each_row(QStringLiteral("SELECT contacts.id, contacts.name, contacts.company, contacts.contact_type,"
                                      " contacts.next_action_date FROM contacts ") +
                           where + QStringLiteral(" ORDER BY contacts.name COLLATE BINARY, contacts.id"),
                       params, [&](sqlite3_stmt* row) {
                           ContactRow r;
                           // Cells are read by index in the order of the SELECT above.
                           r.id = orm::detail::int_from_stmt(row, 0);
                           r.name = orm::detail::text_from_stmt(row, 1);
                           if (!orm::detail::is_null_cell(row, 2))
                               r.company = orm::detail::text_from_stmt(row, 2);
                           if (!orm::detail::is_null_cell(row, 3))
                               r.contact_type = orm::enum_from_name<ContactType>(orm::detail::text_from_stmt(row, 3));
                           if (!orm::detail::is_null_cell(row, 4)) {
                               const QDate date = orm::detail::date_from_stmt(row, 4);
                               // A date that cannot be read leaves next_action_date empty.
                               if (date.isValid())
                                   r.next_action_date = date;
                           }
                           out.push_back(std::move(r));
                       });
        return out;
    });
}

std::vector<qint64> get_contact_choice_ids(qint64 profile_id)
{
    // The same filter with no search, type or tags: every live contact of the profile.
    const auto [where, params] = contact_filter(profile_id, {}, {}, {});
    return db_session([&](Session& s) {
        return s.ids(QStringLiteral("SELECT contacts.id FROM contacts ") + where +
                         QStringLiteral(" ORDER BY contacts.name COLLATE BINARY, contacts.id"),
                     params);
    });
}

std::vector<ContactChoice> get_contact_choices_by_ids(const std::vector<qint64>& ids)
{
    // Returns before an empty IN () list would be built.
    if (ids.empty())
        return {};
    std::map<qint64, ContactChoice> found = db_session([&](Session& s) {
        std::map<qint64, ContactChoice> by_id;
        s.for_each_row(
            QStringLiteral("SELECT id, name, company FROM contacts WHERE id IN (%1)")
                .arg(orm::id_list(orm::distinct_ids(ids))),
            {}, [&](sqlite3_stmt* row) {
                ContactChoice c;
                c.id = orm::detail::int_from_stmt(row, 0);
                c.name = orm::detail::text_from_stmt(row, 1);
                if (!orm::detail::is_null_cell(row, 2))
                    c.company = orm::detail::text_from_stmt(row, 2);
                by_id.emplace(c.id, std::move(c));
            });
        return by_id;
    });
    // One choice per entry of `ids`; an id no row matched gets a choice holding that id alone.
    return orm::in_order_of(ids, found, [](qint64 id) { return ContactChoice{id, {}, std::nullopt}; });
}

std::optional<Contact> get_contact(qint64 contact_id)
{
    return db_session([&](Session& s) -> std::optional<Contact> {
        // Unlike reload_with_tags, this filters out soft-deleted contacts.
        auto found =
            s.select<Contact>(QStringLiteral("WHERE contacts.id = ? AND contacts.deleted_at IS NULL"), {contact_id});
        if (found.empty())
            return std::nullopt;
        return with_tags(s, std::move(found.front()));
    });
}

Contact create_contact(qint64 profile_id, const QVariantMap& data)
{
    const bool has_tags = data.contains(TAG_NAMES);
    // Tag names are checked before the unit of work opens, so a malformed tag_names throws before
    // anything is written.
    const QStringList tag_names = has_tags ? tag_names_of(data.value(TAG_NAMES)) : QStringList();
    return db_session([&](Session& s) {
        Contact contact;
        contact.profile_id = profile_id;
        orm::apply_fields(contact, data, _contact_fields());
        // insert sets contact.id, which _sync_tags and the reload then use.
        s.insert(contact);
        if (has_tags)
            _sync_tags(s, contact.id, tag_names);
        // Re-read so the caller sees stored values with tags loaded.
        return reload_with_tags(s, contact.id);
    });
}

Contact update_contact(qint64 contact_id, const QVariantMap& data)
{
    const bool has_tags = data.contains(TAG_NAMES);
    const QStringList tag_names = has_tags ? tag_names_of(data.value(TAG_NAMES)) : QStringList();
    return db_session([&](Session& s) {
        auto contact = s.get<Contact>(contact_id);
        if (!contact)
            throw platform::NotFoundError(i18n::_("con_not_found", {{"nr", contact_id}}));
        // Only whitelisted keys present in `data` are written.
        orm::apply_fields(*contact, data, _contact_fields());
        s.update(*contact);
        if (has_tags)
            _sync_tags(s, contact_id, tag_names);
        return reload_with_tags(s, contact_id);
    });
}

void soft_delete_contact(qint64 contact_id) { record_rules::soft_delete<Contact>(contact_id); }

void set_next_action(qint64 contact_id, const std::optional<QString>& text, std::optional<QDate> action_date)
{
    next_action_controller::set_on_record<Contact>(contact_id, text, action_date);
}

void complete_next_action(qint64 contact_id)
{
    // The log entry takes the contact's own profile.
    next_action_controller::complete_on_record<Contact>(
        QStringLiteral("contact"), contact_id,
        [](Session&, const Contact& contact) -> std::optional<qint64> { return contact.profile_id; });
}

std::vector<Contact> get_contacts_needing_action(qint64 profile_id)
{
    return db_session([&](Session& s) {
        // Text must be both non-null and non-empty; the date alone does not count.
        return s.select<Contact>(QStringLiteral("WHERE contacts.profile_id = ? AND contacts.deleted_at IS NULL "
                                                "AND contacts.next_action IS NOT NULL AND contacts.next_action <> '' "
                                                "ORDER BY contacts.id"),
                                 {profile_id});
    });
}

std::vector<Tag> get_all_tags()
{
    return db_session(
        [](Session& s) { return s.select<Tag>(QStringLiteral("ORDER BY tags.name COLLATE BINARY, tags.id")); });
}

Tag create_tag(const QString& name, const QString& color)
{
    return db_session([&](Session& s) {
        Tag tag;
        // Only the name is trimmed; the colour is stored as given.
        tag.name = name.trimmed();
        tag.color = color;
        s.insert(tag);
        return tag;
    });
}

std::vector<CommunicationLog> get_comm_log(qint64 contact_id)
{
    return db_session([&](Session& s) {
        return s.select<CommunicationLog>(
            QStringLiteral("WHERE communication_log.contact_id = ? "
                           "ORDER BY communication_log.date DESC, communication_log.id DESC"),
            {contact_id});
    });
}

CommunicationLog add_comm_entry(qint64 contact_id, const QString& direction, const QString& comm_type,
                                const QString& subject, const QString& notes, std::optional<QDateTime> date)
{
    CommunicationLog entry;
    entry.contact_id = contact_id;
    // The entry is built and validated outside the unit of work, so an unknown direction or type
    // throws before a session opens.
    entry.direction = parse_value<CommDirection>(direction);
    entry.comm_type = parse_value<CommType>(comm_type);
    entry.subject = non_null(subject);
    entry.notes = non_null(notes);
    // A missing or invalid date falls back to now; a valid one is converted to UTC.
    entry.date = date && date->isValid() ? date->toUTC() : platform::clock::now_utc();
    return db_session([&](Session& s) {
        s.insert(entry);
        // Read back so the returned entry holds the stored values.
        return *s.get<CommunicationLog>(entry.id);
    });
}

void delete_comm_entry(qint64 entry_id)
{
    db_session([&](Session& s) { s.remove<CommunicationLog>(entry_id); });
}

std::vector<ContactFile> get_contact_files(qint64 contact_id)
{
    return db_session([&](Session& s) {
        return s.select<ContactFile>(QStringLiteral("WHERE contact_files.contact_id = ? "
                                                    "ORDER BY contact_files.uploaded_at DESC, contact_files.id DESC"),
                                     {contact_id});
    });
}

ContactFile attach_file(qint64 contact_id, const QString& source_path)
{
    // One folder per contact: attachments/contacts/<contact id>.
    const QString folder =
        QDir(config::ATTACHMENTS_DIR()).absoluteFilePath(QStringLiteral("contacts/") + QString::number(contact_id));
    attachment_store::make_folder(folder);

    // Only the file name of the source is kept, both for the stored name and for the record.
    const QString file_name = QFileInfo(source_path).fileName();
    // A name that does not fit after its prefix is shortened before its extension.
    const QString suffix = extension_of(file_name);
    // Id128 gives 32 hex digits without braces: "offer.pdf" becomes "<32 hex digits>_offer" plus
    // ".pdf", with the extension passed separately.
    const QString target_path = QDir(folder).absoluteFilePath(platform::fitting_file_name(
        QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('_') + file_name.chopped(suffix.size()), suffix));
    // The copy takes its name only once its record is stored: whenever the process ends, the
    // next start finds either both or neither (attachment_store).
    attachment_store::copy_pending(source_path, target_path);
    // Declared outside the try so that the remove_record callback can reach the committed record's
    // id.
    ContactFile stored;
    try {
        stored = db_session([&](Session& s) {
            ContactFile record;
            record.contact_id = contact_id;
            record.filename = file_name;
            record.filepath = target_path;
            record.file_type = file_type_of(file_name);
            // The size is taken from the pending copy, since nothing lies at the final path yet.
            record.size_bytes = QFileInfo(attachment_store::pending_path(target_path)).size();
            record.uploaded_at = platform::clock::now_utc();
            s.insert(record);
            return *s.get<ContactFile>(record.id);
        });
    } catch (...) {
        // A copy without a record would be invisible and never cleaned up.
        attachment_store::discard_pending(target_path);
        // The original error reaches the caller after the pending copy has gone.
        throw;
    }
    // If the rename fails, the callback deletes the just-committed record in a unit of work of its
    // own.
    attachment_store::give_final_name(source_path, target_path,
                                      [&] { db_session([&](Session& s) { s.remove<ContactFile>(stored.id); }); });
    return stored;
}

void delete_contact_file(qint64 file_id)
{
    // The record goes first; the copy is removed only once that is committed, so a failed
    // delete never leaves a record whose file is gone.
    const std::optional<QString> stored_path = db_session([&](Session& s) -> std::optional<QString> {
        auto record = s.get<ContactFile>(file_id);
        // An unknown id leaves both the database and the store untouched.
        if (!record)
            return std::nullopt;
        s.remove<ContactFile>(file_id);
        return record->filepath;
    });
    // Runs only once the removal is committed; remove_stored_copy ignores paths outside the store.
    if (stored_path)
        remove_stored_copy(*stored_path);
}

} // namespace contact_controller
