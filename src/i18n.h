#pragma once

// The translation table (German and English), the language choice and the date helpers.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {
class FileError;
struct SystemReason;
}

namespace i18n {

inline const QStringList SUPPORTED{QStringLiteral("de"), QStringLiteral("en")};

/// A text asked for a placeholder whose value the caller did not pass.
class MissingPlaceholder : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// A value filled into a placeholder: whole numbers as digits, floating-point numbers in their
/// shortest form with at least one fraction digit ("19.0"), texts unchanged, errors as their message.
class Arg {
public:
    Arg(int v) : _text(QString::number(v)) {}
    Arg(long v) : _text(QString::number(v)) {}
    Arg(long long v) : _text(QString::number(v)) {}
    Arg(unsigned v) : _text(QString::number(v)) {}
    Arg(unsigned long v) : _text(QString::number(v)) {}
    Arg(double v);
    Arg(const QString& v) : _text(v) {}
    Arg(const char* utf8) : _text(QString::fromUtf8(utf8)) {}
    Arg(const std::exception& e); ///< as error_message()
    const QString& text() const { return _text; }

private:
    QString _text;
};

using Values = std::initializer_list<std::pair<const char*, Arg>>;

/// The text of `key` in the active language, else in German, else the key itself. With values,
/// every {name} placeholder is replaced in one pass; a placeholder without a value throws
/// MissingPlaceholder. Without values the text comes back exactly as stored.
QString _(const QString& key);
QString _(const QString& key, Values values);
QString _(const char* key);
QString _(const char* key, Values values);

/// Why the system refused an operation, in the active language: a named cause by its own
/// text, any other as the system says it.
QString reason_text(const platform::SystemReason& reason);
/// The same for a reason the system gave as text (a QFileDevice's errorString()).
QString reason_text(const QString& system_text);

/// A file system error of the lower layers in the active language.
QString file_error_text(const platform::FileError& error);

/// The message of `error` as a user reads it in the active language: an allocation failure
/// (std::bad_alloc, whose own text is "std::bad_alloc") says that memory ran short; a file error
/// of the lower layers is said as file_error_text() says it, a database error by its cause
/// (reason_text) or, for an unnamed cause, with SQLite's words in a frame; any other error gives
/// its own text.
QString error_message(const std::exception& error);

/// Reads language.json of the data folder; never fails (anything unreadable keeps the language).
void load_lang();
/// Makes `lang` active and writes language.json (owner-only); does nothing for an unsupported
/// code; a failed write is ignored and leaves the old file as it was.
void save_lang(const QString& lang);
/// The active language code, "de" or "en".
QString current();
/// Back to the state of a fresh start: German active, and every table made by per_run() is
/// built again at its next use. For a process that runs many independent starts in a row (the
/// test runner between its cases); the program itself never calls it.
void reset();
/// How often reset() has run in this process.
unsigned run_number();

/// The table `build` makes, built at its first use and then kept for the run: translated label
/// tables have to be built after the language is loaded and keep their texts until the next
/// start, even when the language is switched meanwhile.
template <class Build> const std::invoke_result_t<Build>& per_run(Build build)
{
    static std::optional<std::invoke_result_t<Build>> table;
    static unsigned built_in_run = 0;
    if (!table || built_in_run != run_number()) {
        table.emplace(build());
        built_in_run = run_number();
    }
    return *table;
}
/// Sets Qt's default locale from the active language: en_GB for "en", de_DE otherwise.
void apply_default_locale();
/// Gives the toolkit's own texts (the standard buttons "Ja", "Abbrechen", the file dialogs) the
/// active language: its catalogue (qtbase_de) is installed for German; English, the toolkit's
/// own language, has none. Needs the application object; without the catalogue on the system
/// the toolkit stays English.
void apply_toolkit_language();

/// Every key of the table (the same in both languages).
QStringList all_keys();
/// The stored text of a key in one language, without fallback; a null QString when absent.
QString raw_text(const QString& lang, const QString& key);

/// The locale's long date ("Freitag, 5. März 2027").
QString format_date_long(const QDate& date);
/// The locale's weekday (abbreviated or full), ", ", then dd.mm.yyyy.
QString format_date_wd(const QDate& date, bool short_name = true);
/// Month name of 1..12 and weekday name of 0 (Monday)..6 from the table.
QString month_name(int month);
QString weekday_name(int weekday);

} // namespace i18n
