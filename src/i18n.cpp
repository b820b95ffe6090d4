/*
 * Loads the translation table once from the bundled JSON resource, looks a key up in the active
 * language with German and then the key itself as fallbacks, and fills {name} placeholders in one
 * left-to-right pass. The active language sits in a function-local static that load_lang,
 * save_lang and reset set. Exceptions and system reasons become user messages here, and
 * file_error_text is handed to the platform layer as its file error describer. reset also removes
 * the toolkit catalogue and counts a run, which per_run compares against to rebuild its tables.
 */
#include "i18n.h"

#include "config.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/save_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <SQLiteCpp/Exception.h>

#include <memory>
#include <new>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this helper before the
// resource path is opened.
static void init_translation_resource() { Q_INIT_RESOURCE(resources); }

namespace i18n {
namespace {

struct Table {
    QHash<QString, QString> de, en;
    QStringList keys;
};

const Table& table()
{
    // Built at the first lookup; if the resource is missing, the throw leaves the static
    // uninitialized and the next call tries again. JSON that does not parse gives an empty table,
    // so every lookup returns its key. A "de" or "en" entry that is absent or not a string is
    // stored as an empty text.
    static const Table t = [] {
        init_translation_resource();
        Table loaded;
        QFile file(QStringLiteral(":/i18n/translations.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::logic_error("translation table missing from the build");
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject texts = it.value().toObject();
            loaded.keys << it.key();
            loaded.de.insert(it.key(), texts.value(QStringLiteral("de")).toString());
            loaded.en.insert(it.key(), texts.value(QStringLiteral("en")).toString());
        }
        return loaded;
    }();
    return t;
}

QString& active_language()
{
    static QString lang = QStringLiteral("de");
    return lang;
}

// Read before the data folder is set up, so that its errors are said in the user's language.
QString language_file() { return config::data_dir_path() + QStringLiteral("/language.json"); }

QString lookup(const QString& key)
{
    const Table& t = table();
    // Every code other than "en" reads the German map.
    const auto& active = active_language() == QLatin1String("en") ? t.en : t.de;
    if (auto it = active.constFind(key); it != active.constEnd())
        return *it;
    if (auto it = t.de.constFind(key); it != t.de.constEnd())
        return *it;
    return key;
}

// A capital letter ends a name, so "{Name}" is not a placeholder and stays as text.
bool is_name_char(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c.isDigit() || c == QLatin1Char('_'); }

QString fill(const QString& key, const QString& text, Values values)
{
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        qsizetype close = open + 1;
        while (close < text.size() && is_name_char(text[close]))
            ++close;
        // A brace with no closing brace after its name, or "{}", is copied with the text before it
        // and the scan resumes after it: "{n} of 5 {" with n=3 gives "3 of 5 {".
        if (close >= text.size() || text[close] != QLatin1Char('}') || close == open + 1) {
            out += QStringView(text).mid(i, open - i + 1); // a lone brace stays as it is
            i = open + 1;
            continue;
        }
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        const Arg* value = nullptr;
        // Names are compared as Latin-1; the loop does not stop at a match, so the last pair with
        // the name wins.
        for (const auto& [n, v] : values)
            if (name == QLatin1String(n))
                value = &v;
        if (!value)
            throw MissingPlaceholder(
                QStringLiteral("text '%1' needs a value for {%2}").arg(key, name).toStdString());
        // The value is added as it is and never scanned again, so braces inside a value stay
        // literal.
        out += value->text();
        i = close + 1;
    }
    return out;
}

} // namespace

Arg::Arg(double v) : _text(platform::shortest_float_text(v)) {}

Arg::Arg(const std::exception& e) : _text(error_message(e)) {}

QString reason_text(const QString& system_text) { return reason_text(platform::reason_from_text(system_text)); }

QString reason_text(const platform::SystemReason& reason)
{
    using Code = platform::SystemReason::Code;
    // Each named code has its own key; Other leaves the switch and uses the system's text, or the
    // unknown-error text when that is empty or only blanks.
    switch (reason.code) {
    case Code::NoSpace:
        return _("common_reason_no_space");
    case Code::NoPermission:
        return _("common_reason_no_permission");
    case Code::ReadOnly:
        return _("common_reason_read_only");
    case Code::NameTooLong:
        return _("common_reason_name_too_long");
    case Code::NotFound:
        return _("common_reason_not_found");
    case Code::IsFolder:
        return _("common_reason_is_folder");
    case Code::NotAFolder:
        return _("common_reason_not_a_folder");
    case Code::NotAFile:
        return _("common_reason_not_a_file");
    case Code::QuotaExceeded:
        return _("common_reason_quota");
    case Code::DamagedDatabase:
        return _("common_reason_damaged_database");
    case Code::AlreadyExists:
        return _("common_reason_exists");
    case Code::OtherDisk:
        return _("common_reason_other_disk");
    case Code::Other:
        break;
    }
    return reason.text.trimmed().isEmpty() ? _("common_unknown_error") : reason.text;
}

namespace {

QString database_error_text(const SQLite::Exception& error)
{
    const platform::SystemReason reason = platform::reason_from_database_error(error);
    // A database error with a named cause is said by that cause alone, without the database frame.
    if (reason.code != platform::SystemReason::Code::Other)
        return reason_text(reason);
    return _("common_err_database", {{"error", reason_text(reason)}});
}

} // namespace

QString error_message(const std::exception& error)
{
    // bad_alloc is tested first, then SQLite's exception; everything else, file errors included,
    // goes to platform::error_text.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return _("common_out_of_memory");
    if (const auto* database_error = dynamic_cast<const SQLite::Exception*>(&error))
        return database_error_text(*database_error);
    return platform::error_text(error);
}

QString file_error_text(const platform::FileError& error)
{
    // Both values are passed for every kind; CopyDatabase leaves the switch, as any value outside
    // the cases would, and gets the copy-database text.
    const Values values{{"path", error.path()}, {"error", reason_text(error.system_reason())}};
    switch (error.kind()) {
    case platform::FileError::Kind::ReadFile:
        return _("common_err_read_file", values);
    case platform::FileError::Kind::WriteFile:
        return _("common_err_write_file", values);
    case platform::FileError::Kind::CreateFolder:
        return _("common_err_create_folder", values);
    case platform::FileError::Kind::ReadArchive:
        return _("common_err_read_archive", values);
    case platform::FileError::Kind::WriteArchive:
        return _("common_err_write_archive", values);
    case platform::FileError::Kind::StoreCopy:
        return _("common_err_store_copy", values);
    case platform::FileError::Kind::CopyDatabase:
        break;
    }
    return _("common_err_copy_database", values);
}

namespace {
// Every program that links the translation table says the lower layers' file errors in the
// user's language; platform::error_text() asks this describer.
[[maybe_unused]] const bool file_errors_translated = [] {
    // Runs when this file's statics are initialized.
    platform::set_file_error_describer(&file_error_text);
    return true;
}();
} // namespace

QString _(const QString& key) { return lookup(key); }

QString _(const QString& key, Values values)
{
    const QString text = lookup(key);
    // An empty value list skips fill, so braces in such a text are never read as placeholders and
    // MissingPlaceholder cannot be thrown.
    return values.size() == 0 ? text : fill(key, text, values);
}

QString _(const char* key) { return _(QString::fromUtf8(key)); }
QString _(const char* key, Values values) { return _(QString::fromUtf8(key), values); }

void load_lang()
{
    // The file holds a dozen bytes; anything far larger (or a device or pipe in its place) is
    // not ours and must not hold up the start.
    constexpr qint64 max_size = 1024 * 1024;
    // A missing path, a folder or a device is skipped before opening; the active language then
    // stays as it is.
    if (!QFileInfo(language_file()).isFile())
        return;
    QFile file(language_file());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reading one byte past the limit lets the test tell a file of exactly max_size from a larger
    // one.
    const QByteArray content = file.read(max_size + 1);
    if (content.size() > max_size)
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonValue lang = doc.object().value(QStringLiteral("lang"));
    // An object without "lang" means German; a "lang" that is not a string gives an empty code,
    // which SUPPORTED turns down.
    const QString code = lang.isUndefined() ? QStringLiteral("de") : lang.toString();
    if (SUPPORTED.contains(code))
        active_language() = code;
}

void save_lang(const QString& lang)
{
    if (!SUPPORTED.contains(lang))
        return;
    // Set before the write, so the choice holds for this run even when saving fails.
    active_language() = lang;
    try {
        // Only "de" or "en" get here, so the code inserted without escaping still gives valid
        // JSON.
        platform::save_file(language_file(), QStringLiteral("{\"lang\": \"%1\"}").arg(lang).toUtf8(),
                            platform::Access::OwnerOnly);
    } catch (const platform::FileError&) {
        // The choice holds for this run; the old file stays as it was.
    }
}

QString current() { return active_language(); }

namespace {
unsigned& runs()
{
    // Starts at 0 like per_run's built_in_run; per_run's empty-table test covers the first build,
    // and each reset makes every table stale.
    static unsigned count = 0;
    return count;
}

/// The toolkit's catalogue now installed; none for English.
std::unique_ptr<QTranslator>& toolkit_translator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void remove_toolkit_translation()
{
    // Removed from the application before the translator is destroyed, so the application keeps no
    // pointer to a freed object.
    if (auto& translator = toolkit_translator()) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}
} // namespace

void reset()
{
    active_language() = QStringLiteral("de");
    remove_toolkit_translation();
    ++runs();
}

unsigned run_number() { return runs(); }

void apply_default_locale()
{
    QLocale::setDefault(current() == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                          : QLocale(QLocale::German, QLocale::Germany));
}

void apply_toolkit_language()
{
    // The old catalogue goes first, so a switch to English leaves none installed.
    remove_toolkit_translation();
    if (current() == QLatin1String("en") || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // When loading or installing fails, the translator is destroyed at the end of the function and
    // the toolkit stays English.
    if (translator->load(QStringLiteral("qtbase_") + current(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        toolkit_translator() = std::move(translator);
}

QStringList all_keys() { return table().keys; }

QString raw_text(const QString& lang, const QString& key)
{
    const auto& texts = lang == QLatin1String("en") ? table().en : table().de;
    auto it = texts.constFind(key);
    // Only "en" reads the English map; any other code reads German, with no fallback to the key.
    return it == texts.constEnd() ? QString() : *it;
}

QString format_date_long(const QDate& date) { return QLocale().toString(date, QLocale::LongFormat); }

QString format_date_wd(const QDate& date, bool short_name)
{
    // Only the weekday follows the locale; the date part is always dd.MM.yyyy.
    return QLocale().toString(date, short_name ? QStringLiteral("ddd") : QStringLiteral("dddd")) + QStringLiteral(", ") +
           date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The number is not checked; one with no entry, such as 13, returns the key "cal_month_13" through
// lookup's last fallback.
QString month_name(int month) { return _(QStringLiteral("cal_month_%1").arg(month)); }
QString weekday_name(int weekday) { return _(QStringLiteral("cal_wd_%1").arg(weekday)); }

} // namespace i18n
