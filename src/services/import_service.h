#pragma once

// Contacts from vCard files (versions 2.1, 3.0 and 4.0) and from CSV files with a header row,
// and their insertion into a profile. The parsers' messages are German in both languages.
// The parsers need nothing but Qt Core, so that they can be fuzzed on their own.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

namespace import_service {

/// The largest file an import reads, in bytes: a larger one is refused before it is read (its
/// text and records would take many times its size in memory).
inline constexpr qint64 MAX_IMPORT_BYTES = 32 * 1024 * 1024;

/// One parsed contact: field name -> non-empty text, with any of the keys name, company, email,
/// phone, address, city, postal_code, country, website, notes. Parsers return only contacts
/// with a name.
using ParsedContact = QMap<QString, QString>;
using ParsedContacts = QList<ParsedContact>;

/// Thrown by import_contacts when its progress function cancelled the import, and by the
/// parsers when their `stop` was requested: they end within a record or a card, and what they
/// had read is let go on the way out.
class ImportCancelled : public std::runtime_error {
  public:
    ImportCancelled() : std::runtime_error("import cancelled") {}
};

/// The contacts of a vCard file, in file order; cards without a name are dropped. Throws
/// platform::ValueError "Datei kann nicht gelesen werden: " + the reason when the file cannot
/// be read or is larger than MAX_IMPORT_BYTES.
ParsedContacts parse_vcard(const QString& path, const std::stop_token& stop = {});

/// The contacts of vCard text (any line-break convention). Folded lines are joined, backslash
/// escapes decoded, group prefixes ("item1.EMAIL") accepted and QUOTED-PRINTABLE values decoded
/// with their CHARSET (UTF-8 when none is named); other bytes that are not UTF-8 become U+FFFD.
/// A file that begins with a UTF-16 byte-order mark (either byte order) is read as UTF-16. The
/// address's country component sets the country when the card gives one.
ParsedContacts parse_vcard_data(const QByteArray& data, const std::stop_token& stop = {});

/// The contact of one card's text (from BEGIN:VCARD on); it may lack a name.
ParsedContact _parse_vcard_block(const QByteArray& block);

/// The contacts of a CSV file with a header row, in row order; rows without a name are
/// dropped. Throws platform::ValueError: "Datei kann nicht gelesen werden: " + the reason,
/// "CSV-Format nicht erkannt." (no separator gives a header of more than one column) or
/// "Keine bekannten Spalten gefunden. Erwartet z. B.: Name, Firma, E-Mail, Telefon …".
ParsedContacts parse_contacts_csv(const QString& path, const std::stop_token& stop = {});

/// As parse_contacts_csv() on the file's bytes: UTF-16 after its byte-order mark, UTF-8 (a
/// byte-order mark is dropped), else Latin-1; separator ";", "," or TAB, the first that gives a header of several columns.
ParsedContacts parse_contacts_csv_data(const QByteArray& data, const std::stop_token& stop = {});

/// The column -> field pairs of a header row: each cell, trimmed and lower-cased, is looked up
/// in the alias table; the leftmost column of a field wins, unknown headers are left out.
std::vector<std::pair<int, QString>> _map_header(const QStringList& headers);

/// Inserts the contacts with a name (trimmed) into the profile, of type "other", in one unit of
/// work that commits at the end; a contact without name is skipped. Without a country the
/// column default "Deutschland" applies. There is no duplicate check. Returns (imported,
/// skipped). A storage failure is raised and nothing of the call is stored.
///
/// `progress`, when given, is told now and then how many of the contacts are stored; when it
/// returns false the import stops, nothing of it is stored and ImportCancelled is thrown.
using ImportProgress = std::function<bool(int stored, int total)>;
std::pair<int, int> import_contacts(qint64 profile_id, const ParsedContacts& contacts,
                                    const ImportProgress& progress = {});

} // namespace import_service
