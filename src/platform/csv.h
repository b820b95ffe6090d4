#pragma once

// The one CSV dialect of the program, for every file it writes and the reader of the contact
// import. Written files: UTF-8 with a byte-order mark, ";" between fields, CR LF after every
// record (the last one too), a field quoted only when it holds ";", a double quote, LF or CR,
// dates as dd.mm.yyyy and numbers with a decimal comma, so that spreadsheets set to German
// open them without an import dialog.

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <functional>
#include <stop_token>
#include <vector>

namespace csv {

using Record = QStringList;

inline constexpr char SEPARATOR = ';';

/// One field as written: bare, or in double quotes with inner quotes doubled when it holds the
/// separator, a double quote, a line feed or a carriage return.
QString field(const QString& value);

/// A text field of user data as a spreadsheet must not run it: a value that begins with "=",
/// "+", "-", "@", a tab or a carriage return gets a leading apostrophe, unless it is a plain
/// phone number or number (digits, blanks and "+-/()" only, at least one digit), which
/// spreadsheets keep as text or a number. Never for the number and date columns the program
/// formats itself.
QString text(const QString& value);

/// The file's bytes: the byte-order mark, then every record's fields joined by ";" and ended by
/// CR LF.
QByteArray encode(const std::vector<Record>& records);

/// Writes encode(records) to `path`, replacing an existing file. Throws std::runtime_error when
/// the path cannot be written.
void write_file(const QString& path, const std::vector<Record>& records);

/// A number with `decimals` fraction digits and a decimal comma, no grouping ("1000,00",
/// "-12,50"); ties of the exact binary value go to even; a value that rounds to zero carries no
/// minus sign. Empty for none.
QString number(std::optional<double> value, int decimals = 2);

/// A date as dd.mm.yyyy; empty for none or an invalid date.
QString date(const std::optional<QDate>& value);

/// The records of `text` read with `separator`: double quotes enclose a field, a doubled quote
/// inside is one quote, and a quoted field may span lines (its line breaks are kept). Outside
/// quotes CR LF, LF and CR end a record; an empty line is a record without fields. Lenient like
/// a spreadsheet: a quote inside a bare field is text, text after a closing quote joins the
/// field, and a quote left open runs to the end of the text. Linear in the length of the text.
/// With `max_records` above 0, reading stops after that many records. Once `stop` is requested,
/// reading stops within a few thousand characters and gives the records completed so far.
std::vector<Record> parse(const QString& text, QChar separator, std::size_t max_records = 0,
                          const std::stop_token& stop = {});

/// Test seam: `hook` runs on the reading thread each time parse() looks at its stop request
/// inside a record, right before it looks, so that a test can request the stop at a known
/// moment. An empty function removes it.
void set_look_hook_for_tests(std::function<void()> hook);

} // namespace csv
