// The template engine against Jinja (Debian's python3-jinja2, default settings): every template
// of the tables below is rendered by both and must give the same text, or fail in both.

#include "platform/template_engine.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/work_time.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <sys/wait.h>
#include <unistd.h>

using template_engine::Template;
using template_engine::TemplateError;
using template_engine::Value;

namespace {

// Short helpers that keep the tables readable: u8 and text read UTF-8 literals, and s turns
// results into std::string so that gtest prints them as text.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}
QVariant text(const char* utf8)
{
    return QVariant(QString::fromUtf8(utf8));
}
std::string s(const QString& value)
{
    return value.toStdString();
}

// Builds a context from UTF-8 keys. A key given twice keeps its last value, since
// QVariantMap::insert replaces.
QVariantMap map(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap result;
    for (const auto& [key, value] : entries)
        result.insert(QString::fromUtf8(key), value);
    return result;
}

QString repeat(const char* part, int times)
{
    return u8(part).repeated(times);
}

// JSON for the Python side. Qt's own writer prints 19.0 as 19, which Python would read as an
// int; floats are written here in Python's own repr so that both sides see the same types.
void write_json(QByteArray& out, const QVariant& value)
{
    // Handles only the types the contexts use. Each branch appends one complete JSON value, and
    // lists and maps recurse for their elements.
    switch (value.typeId()) {
    // An invalid QVariant and a null pointer both become null, which Python reads as None.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += "null";
        return;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    // Int and LongLong both go through toLongLong, so the qint64 extremes reach Python digit for
    // digit and not as doubles.
    case QMetaType::Int:
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN and the infinities are written as NaN, Infinity and -Infinity, which Python's json
        // module reads although standard JSON lacks them. Every other double goes through the
        // engine's own repr, so 19.0 reaches Python as 19.0, a float.
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            out += Value::number(d).repr().toLatin1();
        return;
    }
    case QMetaType::QString: {
        out += '"';
        for (const QChar c : value.toString()) {
            const char16_t u = c.unicode();
            if (u == '"' || u == '\\') {
                out += '\\';
                out += char(u);
            } else if (u >= 0x20 && u < 0x7f) {
                out += char(u);
            } else {
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
            }
        }
        out += '"';
        return;
    }
    case QMetaType::QVariantList: {
        out += '[';
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i)
                out += ',';
            write_json(out, items[i]);
        }
        out += ']';
        return;
    }
    // QVariantMap yields its keys in sorted order, so Python's dict holds them in that order when
    // a map is printed; each key goes through the string branch.
    case QMetaType::QVariantMap: {
        out += '{';
        const QVariantMap entries = value.toMap();
        bool first = true;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!first)
                out += ',';
            first = false;
            write_json(out, it.key());
            out += ':';
            write_json(out, it.value());
        }
        out += '}';
        return;
    }
    default:
        // A type without a branch fails the test and writes nothing for that value.
        ADD_FAILURE() << "no JSON form for " << value.typeName();
    }
}

// Renders each case with default Jinja settings and reports, in the order given, either the text
// or the stage that failed (parse or render) with the exception's class and message. Catching each
// case on its own keeps one failure from cutting off the results of the others.
const char* const JINJA_SCRIPT = R"(
import json, sys
import jinja2
results = []
for case in json.load(sys.stdin):
    try:
        template = jinja2.Template(case["template"])
    except Exception as e:
        results.append({"ok": False, "stage": "parse", "error": type(e).__name__ + ": " + str(e)})
        continue
    try:
        results.append({"ok": True, "text": template.render(case["context"])})
    except Exception as e:
        results.append({"ok": False, "stage": "render", "error": type(e).__name__ + ": " + str(e)})
json.dump(results, sys.stdout)
)";

// Renders: both engines give the same text. FailsToRender: both parse and both fail while
// rendering. FailsToParse: both refuse the source. OverBudget: only our engine runs.
enum class Expect { Renders, FailsToRender, FailsToParse, OverBudget };

struct Case {
    std::string name;
    QString source;
    QVariantMap context;
    Expect expect = Expect::Renders;
    int line = 0;    // for FailsToParse and OverBudget: the line our error names
    QString budget;  // for OverBudget: what the error names ("steps", "MB")
};

// A case without a context renders against an empty map, so every name in it is undefined.
Case renders(std::string name, QString source, QVariantMap context = {})
{
    return {std::move(name), std::move(source), std::move(context), Expect::Renders, 0, {}};
}
Case fails_to_render(std::string name, QString source, QVariantMap context)
{
    return {std::move(name), std::move(source), std::move(context), Expect::FailsToRender, 0, {}};
}
// A parse failure needs no context, since rendering is never reached.
Case fails_to_parse(std::string name, QString source, int line)
{
    return {std::move(name), std::move(source), {}, Expect::FailsToParse, line, {}};
}
/// A template Jinja would render, given the time and memory, and ours ends with the error of
/// the budget it exceeds (Jinja is not asked: it would run for hours).
Case over_budget(std::string name, QString source, QVariantMap context, int line, QString budget)
{
    return {std::move(name), std::move(source), std::move(context), Expect::OverBudget, line, std::move(budget)};
}

/// Jinja's results for the cases, in order.
QJsonArray run_jinja(const std::vector<Case>& cases)
{
    QByteArray input = "[";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i)
            input += ',';
        // An over-budget case goes to Python as an empty template with an empty context. It
        // renders at once and keeps one result per case at the same index.
        const bool asked = cases[i].expect != Expect::OverBudget;
        input += "{\"template\":";
        write_json(input, asked ? cases[i].source : QString());
        input += ",\"context\":";
        write_json(input, asked ? cases[i].context : QVariantMap());
        input += '}';
    }
    input += ']';
    // One Python process renders the whole table, which it reads as JSON from standard input.
    const auto result = testing_support::run_python(QString::fromUtf8(JINJA_SCRIPT), {}, input);
    EXPECT_EQ(result.exit_code, 0) << s(result.err);
    const QJsonArray outputs = QJsonDocument::fromJson(result.out.toUtf8()).array();
    EXPECT_EQ(outputs.size(), qsizetype(cases.size())) << s(result.out) << s(result.err);
    return outputs;
}

void expect_same_as_jinja(const std::vector<Case>& cases)
{
    const QJsonArray jinja = run_jinja(cases);
    // With a different count the results cannot be paired with the cases by index, so no case is
    // compared; the mismatch is already recorded.
    if (jinja.size() != qsizetype(cases.size()))
        return;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QJsonObject reference = jinja[qsizetype(i)].toObject();
        switch (c.expect) {
        // Jinja must render the case. ASSERT_TRUE returns from this helper when it fails, which
        // leaves the later cases of the table unchecked. The texts are compared as std::string so
        // that gtest shows both.
        case Expect::Renders:
            ASSERT_TRUE(reference.value(QStringLiteral("ok")).toBool())
                << "jinja: " << s(reference.value(QStringLiteral("error")).toString());
            try {
                EXPECT_EQ(s(Template::parse(c.source).render(c.context)),
                          s(reference.value(QStringLiteral("text")).toString()));
            } catch (const TemplateError& e) {
                ADD_FAILURE() << "our engine failed: " << e.what();
            }
            break;
        case Expect::FailsToRender: {
            EXPECT_EQ(s(reference.value(QStringLiteral("stage")).toString()), "render")
                << "jinja: " << s(reference.value(QStringLiteral("text")).toString())
                << s(reference.value(QStringLiteral("error")).toString());
            // Parsing must succeed. A TemplateError thrown here is not caught in this helper, and
            // gtest ends the test with it.
            const Template parsed = Template::parse(c.source); // must parse
            EXPECT_THROW(parsed.render(c.context), TemplateError);
            break;
        }
        case Expect::FailsToParse:
            EXPECT_EQ(s(reference.value(QStringLiteral("stage")).toString()), "parse")
                << "jinja: " << s(reference.value(QStringLiteral("text")).toString());
            try {
                Template::parse(c.source);
                ADD_FAILURE() << "our engine parsed it";
            } catch (const TemplateError& e) {
                // Both the line field and the start of what() must name the expected line, in the
                // form "line N: ".
                EXPECT_EQ(e.line(), c.line) << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("line %1: ").arg(c.line)))
                    << e.what();
            }
            break;
        case Expect::OverBudget: {
            // Jinja's result is not looked at. The error must give the case's line and name the
            // budget in its detail, such as "10000000 steps" or "32 MB".
            const Template parsed = Template::parse(c.source);
            // The timer starts after parsing, so only the rendering is measured.
            const testing_support::WorkTimer work;
            try {
                parsed.render(c.context);
                ADD_FAILURE() << "our engine rendered it";
            } catch (const TemplateError& e) {
                EXPECT_EQ(e.line(), c.line) << e.what();
                EXPECT_TRUE(e.detail().contains(c.budget)) << e.what();
            }
            // Even under the sanitizers the budget ends it in seconds of work, not hours.
            EXPECT_LT(work.elapsed_ms(), 30000);
            break;
        }
        }
    }
}

// Reads a file from the test data folder as UTF-8 text.
QString template_file(const char* name)
{
    return QString::fromUtf8(testing_support::read_file(testing_support::test_data(QString::fromLatin1(name))));
}

// Values as the contract rules supply them: text, and numbers for the rate and the kilometres.
QVariantMap full_contract_context()
{
    return map({
        {"artist_name", text("DJ Max Mustermann")},
        {"artist_address", text("Musterstraße 12")},
        {"artist_city", text("10115 Berlin")},
        {"artist_email", text("max@example.de")},
        {"artist_phone", text("+49 30 1234567")},
        {"gig_title", text("Sommerfest 2025")},
        {"gig_date", text("15.08.2025")},
        {"gig_location", text("Kulturhaus Süd")},
        {"gig_city", text("München")},
        {"gig_start_time", text("20:30")},
        {"fee_net", text("1.234,56")},
        {"fee_gross", text("1.469,13")},
        {"tax_rate", 19.0},
        {"travel_km", 120.0},
        {"travel_rate", 0.3},
        {"travel_total", text("36,00")},
        {"payment_due", text("29.08.2025")},
        {"today", text("01.07.2025")},
        {"contact_name", text("Erika Beispiel")},
        {"contact_company", text("Event & Co. GmbH")},
        {"contact_address", text("Hauptstraße 5")},
        {"contact_city", text("80331 München")},
        {"contact_email", text("erika@event.example")},
        {"contact_phone", text("089 987654")},
    });
}

// Blanks the optional texts and sets the numbers to zero, mixing a float zero with an int zero.
// The described-lines test shows which lines of the contract then disappear.
QVariantMap sparse_contract_context()
{
    QVariantMap c = full_contract_context();
    c[QStringLiteral("artist_address")] = QString();
    c[QStringLiteral("artist_email")] = QString();
    c[QStringLiteral("contact_company")] = QString();
    c[QStringLiteral("gig_start_time")] = QString();
    c[QStringLiteral("gig_city")] = QString();
    c[QStringLiteral("tax_rate")] = 0.0;
    c[QStringLiteral("travel_km")] = 0;
    c[QStringLiteral("fee_net")] = QStringLiteral("0,00");
    c[QStringLiteral("fee_gross")] = QStringLiteral("0,00");
    return c;
}

// Empties every text value, found by its type, and sets both numbers to int zero while the travel
// rate stays 0.3.
QVariantMap empty_contract_context()
{
    QVariantMap c = full_contract_context();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            it.value() = QString();
    c[QStringLiteral("tax_rate")] = 0;
    c[QStringLiteral("travel_km")] = 0;
    c[QStringLiteral("travel_rate")] = 0.3;
    return c;
}

QVariantMap offer_item(const char* description, const char* quantity, const char* unit_price, const char* total)
{
    return map({{"description", text(description)},
                {"quantity", text(quantity)},
                {"unit_price", text(unit_price)},
                {"total", text(total)}});
}

// Items are maps of texts. The tax rate is an int, so it prints as 19, where the contract's float
// rate prints as 19.0.
QVariantMap full_offer_context()
{
    return map({
        {"offer_number", text("AN-2025-007")},
        {"offer_date", text("01.07.2025")},
        {"valid_until", text("31.07.2025")},
        {"contact_name", text("Erika Beispiel")},
        {"contact_company", text("Event & Co. GmbH")},
        {"contact_address", text("Hauptstraße 5")},
        {"contact_city", text("80331 München")},
        {"artist_name", text("DJ Max Mustermann")},
        {"artist_address", text("Musterstraße 12")},
        {"artist_email", text("max@example.de")},
        {"artist_phone", text("+49 30 1234567")},
        {"artist_city", text("10115 Berlin")},
        {"gig_title", text("Sommerfest 2025")},
        {"gig_date", text("15.08.2025")},
        {"gig_location", text("Kulturhaus Süd")},
        {"gig_city", text("München")},
        {"items", QVariantList{offer_item("DJ-Set (4 Stunden)", "2", "150,00", "300,00"),
                               offer_item("Lichttechnik", "1", "99,90", "99,90"),
                               offer_item("Anfahrt in km", "1.50", "0,30", "0,45")}},
        {"amount_net", text("400,35")},
        {"amount_tax", text("76,07")},
        {"amount_gross", text("476,42")},
        {"tax_rate", 19},
        {"today", text("01.07.2025")},
    });
}

// No items, zero amounts and no optional contact or gig data. The gig title takes the offer
// number, which the subject line then shows.
QVariantMap sparse_offer_context()
{
    QVariantMap c = full_offer_context();
    c[QStringLiteral("items")] = QVariantList();
    c[QStringLiteral("amount_net")] = QStringLiteral("0,00");
    c[QStringLiteral("amount_tax")] = QStringLiteral("0,00");
    c[QStringLiteral("amount_gross")] = QStringLiteral("0,00");
    c[QStringLiteral("tax_rate")] = 0;
    c[QStringLiteral("contact_company")] = QString();
    c[QStringLiteral("artist_email")] = QString();
    c[QStringLiteral("artist_phone")] = QString();
    c[QStringLiteral("gig_title")] = c[QStringLiteral("offer_number")];
    c[QStringLiteral("gig_date")] = QString();
    c[QStringLiteral("gig_location")] = QString();
    c[QStringLiteral("gig_city")] = QString();
    return c;
}

/// The values most construct cases use.
QVariantMap values()
{
    return map({
        {"s", text("Text")},
        {"empty", text("")},
        {"zero", 0},
        {"zero_f", 0.0},
        {"negz", -0.0},
        {"one", 1},
        {"str0", text("0")},
        {"nothing", QVariant::fromValue(nullptr)},
        {"t", true},
        {"f", false},
        {"f03", 0.3},
        {"numbers", QVariantList{1, 2, 3}},
        {"letters", QVariantList{text("a"), text("b")}},
        {"zeros", QVariantList{0}},
        {"empty_list", QVariantList()},
        {"empty_map", QVariantMap()},
        {"map", map({{"a", 1}, {"b", text("x")}})},
        {"nested", map({{"inner", map({{"value", 42}})}})},
        {"items", QVariantList{map({{"description", text("Set")}, {"price", 150.0}})}},
        {"uni", text("Grüße – 5 € 😀")},
        {"crlf", text("a\r\nb\rc")},
    });
}

// Each entry becomes one if-else that prints T or F, so one rendering gives 24 truth values in a
// fixed order. The entries are pasted in as source: missing is an undefined name, while 0, '', []
// and none are literals.
QString truthiness_template()
{
    QString source;
    for (const char* name : {"missing",   "empty", "zero", "zero_f", "negz", "nothing", "f",    "empty_list",
                             "empty_map", "str0",  "one",  "t",      "s",    "numbers", "map",  "f03",
                             "0",         "0.0",   "''",   "'0'",    "[]",   "[0]",     "none", "uni"})
        source += u8("{% if ") + u8(name) + u8(" %}T{% else %}F{% endif %}");
    return source;
}

} // namespace

TEST(TemplateEngineAgainstJinja, DefaultTemplatesRenderTheSame)
{
    const QString contract = template_file("contract_template_default.txt");
    const QString offer = template_file("offer_template_default.txt");
    // Pins the two data files by size and line count, since the described-lines test checks exact
    // lines of them.
    ASSERT_EQ(offer.size(), 1207);
    ASSERT_EQ(contract.count(QLatin1Char('\n')), 52);
    // With no context every name is undefined, which both engines print as empty text.
    expect_same_as_jinja({
        renders("contract, every value", contract, full_contract_context()),
        renders("contract, optional data missing", contract, sparse_contract_context()),
        renders("contract, all text empty", contract, empty_contract_context()),
        renders("contract, no values at all", contract),
        renders("offer, every value", offer, full_offer_context()),
        renders("offer, no items and optional data missing", offer, sparse_offer_context()),
        renders("offer, no values at all", offer),
    });
}

TEST(TemplateEngine, DefaultTemplatesGiveTheDescribedLines)
{
    const Template contract = Template::parse(template_file("contract_template_default.txt"));
    const QString full = contract.render(full_contract_context());
    // tax_rate 19.0 prints with its fraction, as Python prints a float.
    EXPECT_TRUE(full.contains(u8("Die Vergütung beträgt 1.234,56 € netto zzgl. 19.0% MwSt. (Brutto: 1.469,13 €).")))
        << s(full);
    EXPECT_TRUE(full.contains(u8("\nFahrtkosten: 120.0 km × 0.3 €/km = 36,00 €\n"))) << s(full);
    EXPECT_TRUE(full.contains(u8("\nAuftritt ab: 20:30 Uhr\n"))) << s(full);
    EXPECT_TRUE(
        full.contains(u8("zwischen\n\nDJ Max Mustermann\nMusterstraße 12\n10115 Berlin\nmax@example.de\n\n– ")));
    EXPECT_TRUE(full.endsWith(u8("Erika Beispiel\n") + QString(45, QLatin1Char(' ')) + u8("Event & Co. GmbH")));

    const QString sparse = contract.render(sparse_contract_context());
    EXPECT_TRUE(sparse.contains(u8("zwischen\n\nDJ Max Mustermann\n10115 Berlin\n\n– "))) << s(sparse);
    EXPECT_TRUE(sparse.contains(u8("und\n\nErika Beispiel\nHauptstraße 5\n80331 München\n\n– "))) << s(sparse);
    EXPECT_TRUE(sparse.contains(u8("0,00 € netto (netto gem. Kleinunternehmerregelung)."))) << s(sparse);
    EXPECT_FALSE(sparse.contains(u8("Auftritt ab")));
    EXPECT_FALSE(sparse.contains(u8("Fahrtkosten")));
    EXPECT_FALSE(sparse.contains(u8("Brutto")));
    // With the company emptied, the contact name is the last line and nothing follows it.
    EXPECT_TRUE(sparse.endsWith(u8("Erika Beispiel"))) << "nothing under the signature";

    QVariantMap free_rate = full_contract_context();
    free_rate[QStringLiteral("travel_rate")] = 0.0;
    free_rate[QStringLiteral("travel_total")] = QStringLiteral("0,00");
    // With the rate set to 0.0 the travel line still appears, and the zero float prints as 0.0.
    EXPECT_TRUE(contract.render(free_rate).contains(u8("120.0 km × 0.0 €/km = 0,00 €")));

    const Template offer = Template::parse(template_file("offer_template_default.txt"));
    const QString with_items = offer.render(full_offer_context());
    EXPECT_TRUE(
        with_items.contains(u8("LEISTUNGEN UND PREISE\n\n\n1. DJ-Set (4 Stunden)\n   2 × 150,00 € = 300,00 €\n\n"
                               "2. Lichttechnik\n")))
        << s(with_items);
    EXPECT_TRUE(
        with_items.contains(u8("   1.50 × 0,30 € = 0,45 €\n\n\nNettobetrag:  400,35 €\nMwSt. (19 %):  76,07 €")));
    EXPECT_TRUE(with_items.endsWith(u8("DJ Max Mustermann\nmax@example.de\n+49 30 1234567")));

    const QString without_items = offer.render(sparse_offer_context());
    // Without items the list leaves only its blank lines before the net amount.
    EXPECT_TRUE(without_items.contains(u8("LEISTUNGEN UND PREISE\n\n\n\nNettobetrag:  0,00 €"))) << s(without_items);
    EXPECT_TRUE(without_items.contains(u8("Betreff: DJ-Auftritt – AN-2025-007\n")));
    EXPECT_TRUE(without_items.endsWith(u8("DJ Max Mustermann\n\n"))) << "empty lines for missing e-mail and phone";
}

TEST(TemplateEngineAgainstJinja, ConstructsRenderTheSame)
{
    const QVariantMap v = values();
    QVariantMap floats;
    QString float_template;
    const double samples[] = {19.0,
                              0.3,
                              100000.0,
                              1e16,
                              -0.0,
                              1e15,
                              1e-4,
                              1e-5,
                              123456789.123,
                              1.5e-7,
                              2.5e16,
                              1e22,
                              5e-324,
                              1.7976931348623157e308,
                              -1.5,
                              1.0 / 3,
                              12345678901234567.0,
                              120.0,
                              35.5,
                              0.1 + 0.2,
                              1e100,
                              9007199254740993.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::nan("")};
    int n = 0;
    // Each sample gets its own name f0, f1, … and one print tag, so a single rendering compares
    // them all. The set straddles Python's switch to exponent form (1e15 prints as
    // 1000000000000000.0, 1e16 as 1e+16; 1e-4 as 0.0001, 1e-5 as 1e-05). It also holds the
    // smallest subnormal, the largest double, negative zero, the infinities and NaN.
    for (double sample : samples) {
        const QString name = QStringLiteral("f%1").arg(n++);
        floats.insert(name, sample);
        float_template += u8("{{ ") + name + u8(" }}|");
    }
    // The qint64 extremes check that integers print in full and do not turn into floats; true,
    // false and none print as True, False and None.
    QVariantMap ints = map({{"i0", 0},
                            {"i1", -5},
                            {"i2", std::numeric_limits<qint64>::max()},
                            {"i3", std::numeric_limits<qint64>::min()},
                            {"b1", true},
                            {"b2", false},
                            {"n", QVariant::fromValue(nullptr)}});
    // Texts for repr with single and double quotes together, a backslash, control characters, DEL,
    // non-ASCII and non-printing characters. Python's repr chooses the quote and the escape for
    // each character, and both engines must agree.
    QVariantMap reprs = v;
    reprs.insert(QStringLiteral("strings"),
                 QVariantList{text("it's"), text("say \"hi\""), text("both ' \""), text("back\\slash"),
                              text("line\nbreak\ttab\rret"), text("\x01\x1f\x7f"), text("ü € 😀"),
                              text("\xc2\xa0 \xe2\x80\x8b \xe2\x80\xa8 \xee\x80\x80"), text("")});
    // A key with umlauts, so such a name must be accepted as an identifier.
    QVariantMap grosse = v;
    grosse.insert(u8("größe"), text("XL"));

    // Each case covers one part of the language: printing and truthiness, number and string
    // literals, loops and their loop variable, access, operators, tests, block tags, line ends,
    // whitespace control, comments, raw blocks and text that only looks like tags. The line-end
    // cases show that one trailing newline of the template is dropped while line ends inside
    // values stay as written.
    std::vector<Case> cases = {
        renders("text only", u8("Hallo Welt – Grüße 😀")),
        renders("substitution", u8("{{ s }}|{{s}}|{{   s   }}|{{\ts\n}}"), v),
        renders("undefined renders empty", u8("[{{ missing }}]"), v),
        renders("truthiness", truthiness_template(), v),
        renders("floats print like Python", float_template, floats),
        renders("ints, booleans and none print like Python",
                u8("{{ i0 }} {{ i1 }} {{ i2 }} {{ i3 }} {{ b1 }} {{ b2 }} {{ n }}"), ints),
        renders("number literals", u8("{{ 1 }} {{ 1.0 }} {{ 1e3 }} {{ 1E-3 }} {{ 1_000 }} {{ 1_000.5 }} {{ 0x1F }} "
                                      "{{ 0o17 }} {{ 0b101 }} {{ 0X_ff }} {{ 00 }} {{ 2.5e+3 }} {{ 1e400 }} "
                                      "{{ 1e-400 }} {{ 0.0 }} {{ -0.0 }} {{ -0 }} {{ 100000.0 }} {{ 1e16 }}")),
        renders("lists and maps print as Python's repr",
                u8("{{ numbers }} {{ map }} {{ items }} {{ nested }} {{ [] }} {{ empty_map }} "
                   "{{ [1, 'a', \"b'c\", none, true, 1.5, [2], missing] }} {{ strings }}"),
                reprs),
        renders("string literals and escapes",
                u8(R"({{ 'single' }}|{{ "double" }}|{{ 'a\nb' }}|{{ 'tab\tx' }}|{{ '\x41\u00e4\U0001F600' }}|)"
                   R"({{ 'keep \q \d' }}|{{ 'ä\ä' }}|{{ '\101\60' }}|{{ 'a' "b" 'c' }}|{{ "it's" }}|)"
                   R"({{ 'say "hi"' }}|{{ '\'' }}|{{ "\"" }}|{{ '\\' }}|{{ 'a\)"
                   "\n"
                   R"(b' }}|{{ '\a\b\f\v\r' }}|{{ "😀\😀" }})")),
        renders("loop variables",
                u8("{% for x in numbers %}{{ loop.index }}{{ loop.index0 }}{{ loop.revindex }}{{ loop.revindex0 }}"
                   "{{ loop.first }}{{ loop.last }}{{ loop.length }}{{ loop.depth }}{{ loop.depth0 }}"
                   "[{{ loop.previtem }}|{{ loop.nextitem }}]{{ x }};{% endfor %}"),
                v),
        renders("loops over empty and undefined lists",
                u8("{% for x in empty_list %}X{% endfor %}|{% for x in missing %}X{% endfor %}|"
                   "{% for x in empty_list %}X{% else %}none{% endfor %}|{% for x in missing %}X{% else %}undef"
                   "{% endfor %}|{% for x in numbers %}{{ x }}{% else %}never{% endfor %}|"
                   "{% for x in empty_map %}X{% else %}{{ x }}{{ loop }}-{% endfor %}"),
                v),
        renders("loops over text and maps",
                u8("{% for c in uni %}[{{ c }}]{% endfor %}|{% for k in map %}{{ k }}={{ map[k] }};{% endfor %}|"
                   "{% for c in '' %}x{% endfor %}|{% for x in [1, [2, 3], 'ab'] %}{{ x }}.{% endfor %}"),
                v),
        renders("the loop over the characters of a text",
                u8("{% for c in uni %}{{ loop.index }}{{ loop.revindex }}{{ loop.length }}{{ loop.last }}"
                   "[{{ loop.previtem }}|{{ loop.nextitem }}]{{ c }};{% endfor %}|"
                   "{% for c in uni if c != ' ' %}{{ loop.length }}[{{ loop.previtem }}|{{ loop.nextitem }}]{{ c }}"
                   "{% endfor %}|{% for c in 'ab' %}{% for d in c %}{{ d }}{{ loop.length }}{% endfor %}{% endfor %}|"
                   "{{ uni[-1] }}{{ uni[3] }}[{{ uni[100] }}]{{ uni[-14] }}[{{ uni[-15] }}]"),
                v),
        renders("texts searched and ordered",
                u8("{{ 'aab' in 'aaab' }} {{ 'abab' in 'abacabab' }} {{ 'ac' in 'abab' }} "
                   "{{ 'abcabd' in 'abcabcabd' }} {{ 'aa' in 'a' }} {{ 'a😀' in uni }} {{ '😀 ' in uni }} "
                   "{{ 'a\\uffff' < 'a😀' }} {{ 'b' > 'ab' }} {{ 'ab' <= 'ab' }} {{ 'ab' < 'abc' }} "
                   "{{ ['a', 'b'] < ['a', 'c'] }} {{ uni == uni }}"),
                v),
        renders("nested loops and scoping",
                u8("{{ s }}|{% for s in numbers %}{% for t in letters %}{{ loop.index }}{{ s }}{{ t }} {% endfor %}"
                   "/{{ loop.index }}:{{ s }}{{ t }} {% endfor %}|{{ s }}{{ t }}|{% for x in numbers %}"
                   "{% for y in [loop] %}{{ y.index }}{{ loop.length }}{% endfor %}{% endfor %}"),
                v),
        renders("loop filters",
                u8("{% for x in numbers if x > 1 %}{{ loop.index }}/{{ loop.length }}={{ x }}{% if loop.last %}."
                   "{% endif %} {% endfor %}|{% for x in numbers if x > 10 %}x{% else %}none{% endfor %}|"
                   "{% for a in letters %}{% for x in numbers if loop.index == 1 %}{{ x }}{% endfor %}{% endfor %}"),
                v),
        renders("the loop variable itself",
                u8("{% for x in numbers %}{{ loop }} {{ loop['index'] }}{{ loop.unknown }}{{ loop == loop }} "
                   "{% if loop %}T{% endif %};{% endfor %}{{ loop }}"),
                v),
        renders("attribute and item access",
                u8("{{ map.a }}|{{ map['b'] }}|{{ map[\"a\"] }}|{{ nested.inner.value }}|{{ numbers[0] }}|"
                   "{{ numbers[-1] }}|{{ numbers.1 }}|{{ numbers[5] }}|{{ numbers[-4] }}|{{ map.missing }}|{{ s[0] }}|"
                   "{{ s[-1] }}|{{ uni[-1] }}|{{ uni.6 }}|{{ map[1] }}|{{ nothing.x }}|{{ zero.x }}|{{ numbers['x'] }}|"
                   "{{ numbers[true] }}|{{ items[0].description }}|{{ nested['inner']['value'] }}|{{ s.x }}|"
                   "{{ numbers[1.0] }}|{{ map[[1]] }}|{{ map.a.b }}|{{ items.0.price }}|{{ zeros.0.0 }}|"
                   "{{ (numbers)[1] }}|{{ [4, 5][0] }}|{{ 'xyz'[1] }}|{{ map[none] }}"),
                v),
        renders("comparisons",
                u8("{{ 1 == 1.0 }} {{ 1 < 2 }} {{ 2 <= 2 }} {{ 3 > 2.5 }} {{ 0 >= 0.0 }} {{ 1 != 1 }} {{ 'a' < 'b' }} "
                   "{{ 'a' == 'a' }} {{ 'ä' > 'z' }} {{ t == 1 }} {{ f == 0 }} {{ t > 0.5 }} {{ none == none }} "
                   "{{ missing == missing }} {{ missing == none }} {{ missing != 0 }} {{ missing == other }} "
                   "{{ [1,2] == [1,2] }} {{ [1,2] < [1,3] }} {{ [1] < [1,0] }} {{ [] <= [] }} {{ map == map }} "
                   "{{ map == empty_map }} {{ 1 < 2 < 3 }} {{ 3 > 2 > 2 }} {{ '1' == 1 }} {{ '\uff00' < '😀' }} "
                   "{{ 9007199254740993 > 9007199254740992.0 }} {{ 9007199254740993 == 9007199254740992.0 }} "
                   "{{ 0.5 < 1 < 1.5 }} {{ 'ab' < 'abc' }} {{ numbers == [1, 2, 3.0] }} {{ s == 'Text' }} "
                   "{{ f03 == 0.3 }} {{ -1 < -0.5 }} {{ nothing != 0 }} {{ [missing] == [missing] }} "
                   "{{ tax and tax > 0 }} {{ one and one > 0 }} {{ negz == 0 }}"),
                v),
        renders("and, or, not",
                u8("{{ 1 and 2 }} {{ 0 and 2 }} {{ 0 or '' }} {{ '' or 'x' }} {{ not 0 }} {{ not 'a' }} "
                   "{{ missing or 'default' }} {{ nothing and 1 }} {{ not missing }} {{ (1 or 0) and (0 or 3) }} "
                   "{{ not 1 == 2 }} {{ 1 or 0 and 0 }} {{ 0 and 1 or 2 }} {{ not not s }} {{ missing and missing.x }} "
                   "{{ t or missing.x }} {{ empty_list or numbers }} {{ f and t }} [{{ missing and 1 }}]"),
                v),
        renders("in and not in",
                u8("{{ 1 in numbers }} {{ 5 in numbers }} {{ 'a' in map }} {{ 'z' in map }} {{ 'ex' in s }} "
                   "{{ 'x' not in s }} {{ 1 in missing }} {{ '' in s }} {{ [1] in [[1]] }} {{ missing in numbers }} "
                   "{{ 1.0 in numbers }} {{ 1 in map }} {{ not 1 in numbers }} {{ 'b' in letters }} {{ '😀' in uni }}"),
                v),
        renders("conditional expressions",
                u8("{{ 'y' if one else 'n' }} {{ 'y' if zero else 'n' }} [{{ 'y' if zero }}] "
                   "{{ 'a' if zero else 'b' if one else 'c' }} {{ 1 if t if f else 2 }} {{ (1 if f) is defined }} "
                   "{{ s if s }}"),
                v),
        renders("tests",
                u8("{{ missing is defined }} {{ s is defined }} {{ missing is undefined }} {{ nothing is none }} "
                   "{{ zero is none }} {{ s is not none }} {{ missing is not defined }} {{ map.a is defined }} "
                   "{{ map.zz is defined }} {{ none is none }} {{ not s is defined }} {{ missing is defined or 'x' }}"),
                v),
        renders("unary minus and plus",
                u8("{{ -1 }} {{ -one }} {{ - -1 }} {{ -f03 }} {{ -t }} {{ +f }} {{ +1.5 }} {{ -zero_f }} {{ -0.0 }} "
                   "{{ -0 }} {{ -numbers[0] }} {{ -1 < 0 }} {{ -(1) }}"),
                v),
        renders("nested ifs", u8("{% if t %}{% if f %}ab{% else %}a{% endif %}{% elif one %}c{% else %}-{% endif %}"),
                v),
        renders("colons after block tags",
                u8("{% if t: %}y{% else: %}n{% endif %}{% for x in numbers: %}{{ x }}{% endfor %}"
                   "{% if f %}{% elif t: %}e{% endif %}{% for x in empty_list %}{% else: %}E{% endfor %}"),
                v),
        renders("constants", u8("{{ true }} {{ True }} {{ false }} {{ False }} {{ none }} {{ None }}"), v),
        renders("trailing newline dropped", u8("line1\nline2\n")),
        renders("two trailing newlines keep one", u8("x\n\n")),
        renders("no trailing newline", u8("x")),
        renders("CRLF line ends", u8("a\r\nb\r\n")),
        renders("CR line ends", u8("a\rb\r")),
        renders("CRLF, two at the end", u8("x\r\n\r\n")),
        renders("mixed line ends", u8("a\r\n\rb\n\r\nc\r")),
        renders("empty template", QString()),
        renders("only a newline", u8("\n")),
        renders("newlines only", u8("\n\n\n")),
        renders("trailing newline after a tag", u8("{{ s }}\n"), v),
        renders("blanks around tags stay", u8("  {% if t %}  yes  {% endif %}  \n  {{ s }}  \n\t"), v),
        renders("line breaks after tags stay",
                u8("{% if t %}\nA\n{% endif %}\n{% for x in numbers %}\n{{ x }}\n{% endfor %}\n"), v),
        renders("whitespace control",
                u8("a  {%- if t -%}  b  {%- endif -%}  c|x {#- c -#} \n y|p \n {{- s -}} \n q|{%+ if t +%} z "
                   "{%+ endif +%}|n\xc2\xa0\xe2\x80\x83\x1f {{- s }}|{{- s }}|{{ s -}}\n\n\t.|{%- if f %}{% else -%}"
                   "\n\n e{%- endif %}|{{-1}}"),
                v),
        renders("line ends inside values and literals stay as written", u8("{{ crlf }}|{{ 'a\r\nb' }}|{{ 'c\rd' }}"),
                v),
        renders("comments",
                u8("a{# comment #}b|a{# multi\nline {{ x }} {% if %} #}b|{#-#}c|  {#--#}  d|{# # } #}e|{##}f|{#}#}g"),
                v),
        renders("raw blocks",
                u8("{% raw %}{{ not parsed }}{% if %}{% endraw %}|  {%- raw -%}  x  {%- endraw -%}  |"
                   "{% raw %}{% endraw x %}{% endraw %}|{%raw%}a{%endraw%}|{%+ raw %}b{%+ endraw +%}"),
                v),
        renders("unicode text and names", u8("Grüße aus Köln – 5 € 😀 {{ uni }} {{ größe }}\n"), grosse),
        renders("braces in text", u8("a } b }} c %} d { e #} f|{ {{ s }} }|{{ '}}' }}|{{ \"{% %}\" }}|{#{{#}{"), v),
        renders("expressions spanning lines", u8("{{\ns\n}}|{% if\nt\n%}y{%\nendif\n%}|{{ 'a'\n'b' }}"), v),
        renders("keywords as plain names", u8("[{{ in }}{{ is }}{{ if }}]"), v),
    };
    // One elif chain for n of 1 to 4, undefined and 2.0. Since 2.0 == 2 holds in Python, the float
    // case takes the same branch as the int 2.
    for (const auto& [name, n_value] :
         std::vector<std::pair<std::string, QVariant>>{{"elif chain, 1", 1},
                                                       {"elif chain, 2", 2},
                                                       {"elif chain, 3", 3},
                                                       {"elif chain, 4", 4},
                                                       {"elif chain, undefined", QVariant()},
                                                       {"elif chain, 2.0", 2.0}}) {
        QVariantMap c;
        // The undefined case leaves n out of the context instead of setting it to null, so n is
        // undefined and not none.
        if (n_value.isValid())
            c.insert(QStringLiteral("n"), n_value);
        cases.push_back(renders(name,
                                u8("{% if n == 1 %}one{% elif n == 2 %}two{% elif n == 3 %}three{% else %}other"
                                   "{% endif %}|{% if n %}{% elif n is defined %}zero{% endif %}"),
                                c));
    }
    expect_same_as_jinja(cases);
}

TEST(TemplateEngineAgainstJinja, FailuresAreFailuresInBoth)
{
    const QVariantMap v = values();
    expect_same_as_jinja({
        fails_to_render("attribute of an undefined name", u8("{{ missing.attr }}"), v),
        fails_to_render("item of an undefined name", u8("{{ missing['k'] }}"), v),
        fails_to_render("index of an undefined name", u8("{{ missing[0] }}"), v),
        fails_to_render("attribute of a missing attribute", u8("{{ map.missing.x }}"), v),
        fails_to_render("undefined compared with a number", u8("{% if missing > 0 %}{% endif %}"), v),
        fails_to_render("number compared with undefined", u8("{% if 0 < missing %}{% endif %}"), v),
        fails_to_render("number compared with text", u8("{{ 1 < 'a' }}"), v),
        fails_to_render("text compared with number", u8("{{ 'a' >= 1 }}"), v),
        fails_to_render("none ordered", u8("{{ nothing < 1 }}"), v),
        fails_to_render("maps ordered", u8("{{ map < map }}"), v),
        fails_to_render("lists with unorderable elements", u8("{{ [1, 'a'] < [1, 2] }}"), v),
        fails_to_render("loop over none", u8("{% for x in nothing %}{% endfor %}"), v),
        fails_to_render("loop over a number", u8("{% for x in zero %}{% endfor %}"), v),
        fails_to_render("loop over a float", u8("{% for x in f03 %}{% endfor %}"), v),
        fails_to_render("loop over a bool", u8("{% for x in t %}{% endfor %}"), v),
        fails_to_render("minus on text", u8("{{ -s }}"), v),
        fails_to_render("minus on undefined", u8("{{ -missing }}"), v),
        fails_to_render("plus on a list", u8("{{ +numbers }}"), v),
        fails_to_render("number in text", u8("{{ 1 in s }}"), v),
        fails_to_render("undefined in text", u8("{{ missing in s }}"), v),
        fails_to_render("list in a map", u8("{{ numbers in map }}"), v),
        fails_to_render("in a number", u8("{{ 1 in 5 }}"), v),
        fails_to_render("in none", u8("{{ 'a' in nothing }}"), v),
        fails_to_render("loop outside a loop", u8("{{ loop.index }}"), v),
        fails_to_render("attribute of a false conditional", u8("{{ (1 if f).x }}"), v),
        fails_to_render("attribute of the missing next item",
                        u8("{% for x in numbers %}{{ loop.nextitem.x }}{% endfor %}"), v),
        fails_to_render("error in a later line", u8("ok\n{% if t %}\n{{ missing.x }}\n{% endif %}"), v),

        fails_to_parse("unclosed if", u8("{% if t %}x"), 1),
        fails_to_parse("unclosed if on a later line", u8("a\nb\n{% if t %}\nx\n"), 3),
        fails_to_parse("unclosed for", u8("\n{% for x in numbers %}{% if t %}{% endif %}"), 2),
        fails_to_parse("unclosed else", u8("{% if t %}\n{% else %}"), 1),
        fails_to_parse("endif closing a for", u8("{% for x in numbers %}\n\n{% endif %}"), 3),
        fails_to_parse("endfor closing an if", u8("{% if t %}\n{% for x in numbers %}\n{% endif %}\n{% endfor %}"), 3),
        fails_to_parse("unknown tag", u8("a\n{% foo %}"), 2),
        fails_to_parse("misspelt endif", u8("{% if t %}\n{% endfi %}"), 2),
        fails_to_parse("endif without if", u8("{% endif %}"), 1),
        fails_to_parse("else without if", u8("\n{% else %}"), 2),
        fails_to_parse("second else", u8("{% if t %}{% else %}\n{% else %}{% endif %}"), 2),
        fails_to_parse("elif after else", u8("{% if t %}{% else %}\n{% elif f %}{% endif %}"), 2),
        fails_to_parse("elif in a for", u8("{% for x in numbers %}\n{% elif t %}{% endfor %}"), 2),
        fails_to_parse("unclosed print tag", u8("{{ s"), 1),
        fails_to_parse("unclosed block tag", u8("a\n{% if t"), 2),
        fails_to_parse("empty print tag", u8("{{ }}"), 1),
        fails_to_parse("operator without operand", u8("\n\n{{ 1 + }}"), 3),
        fails_to_parse("two names", u8("{{ a b }}"), 1),
        fails_to_parse("if without condition", u8("{% if %}{% endif %}"), 1),
        fails_to_parse("junk after condition", u8("{% if t x %}{% endif %}"), 1),
        fails_to_parse("junk after endif", u8("{% if t %}\n{% endif x %}"), 2),
        fails_to_parse("empty block tag", u8("{% %}"), 1),
        fails_to_parse("number as tag name", u8("{% 1 %}"), 1),
        fails_to_parse("unclosed comment", u8("a\n{# unclosed\n"), 2),
        fails_to_parse("unclosed raw block", u8("{% raw %}abc"), 1),
        fails_to_parse("unterminated string", u8("{{ 'unterminated }}"), 1),
        fails_to_parse("unclosed parenthesis", u8("{{ (1 }}"), 1),
        fails_to_parse("unopened parenthesis", u8("{{ 1) }}"), 1),
        fails_to_parse("mismatched brackets", u8("{{ [1) }}"), 1),
        fails_to_parse("loop as loop variable", u8("{% for loop in numbers %}{% endfor %}"), 1),
        fails_to_parse("constant as loop variable", u8("{% for true in numbers %}{% endfor %}"), 1),
        fails_to_parse("for without in", u8("{% for x numbers %}{% endfor %}"), 1),
        fails_to_parse("for without list", u8("{% for x in %}{% endfor %}"), 1),
        fails_to_parse("number with leading zero", u8("{{ 007 }}"), 1),
        fails_to_parse("dot without name", u8("{{ x. }}"), 1),
        fails_to_parse("truncated escape", u8(R"({{ 'a\x4' }})"), 1),
        fails_to_parse("unknown test", u8("{{ x is foo }}"), 1),
        fails_to_parse("chained tests", u8("\n{{ x is defined is none }}"), 2),
        fails_to_parse("number starting with a point", u8("{{ .5 }}"), 1),
        fails_to_parse("unknown character", u8("{{ ! }}"), 1),
        fails_to_parse("not without operand", u8("{{ not }}"), 1),
        fails_to_parse("syntax error after a long valid part",
                       u8("{% for x in numbers %}\n{{ x }}\n{% endfor %}\n{{ ( }}"), 4),
    });
}

TEST(TemplateEngine, UnsupportedJinjaConstructsAreRefusedWithTheLine)
{
    for (const char* construct : {"{{ s | upper }}",
                                  "{{ s.upper() }}",
                                  "{{ 1 + 2 }}",
                                  "{{ 'a' ~ 'b' }}",
                                  "{{ 2 * 3 }}",
                                  "{% set x = 1 %}",
                                  "{% macro m() %}{% endmacro %}",
                                  "{{ (1, 2) }}",
                                  "{{ () }}",
                                  "{{ {'a': 1} }}",
                                  "{{ 99999999999999999999 }}",
                                  R"({{ '\N{BULLET}' }})",
                                  "{{ numbers[1:] }}",
                                  "{{ numbers[0, 1] }}",
                                  "{% for a, b in pairs %}{% endfor %}",
                                  "{% for x in numbers recursive %}{% endfor %}",
                                  "{{ x is divisibleby 3 }}",
                                  "{% include 'x' %}",
                                  "{{ a, b }}",
                                  "{% for x in a, b %}{% endfor %}"}) {
        SCOPED_TRACE(construct);
        try {
            Template::parse(u8("ok\n") + u8(construct));
            ADD_FAILURE() << "parsed";
        } catch (const platform::ValueError& e) { // TemplateError is a ValueError
            ASSERT_NE(dynamic_cast<const TemplateError*>(&e), nullptr);
            EXPECT_EQ(static_cast<const TemplateError&>(e).line(), 2) << e.what();
            // A detail longer than ten characters rules out an empty or one-word message.
            EXPECT_GT(static_cast<const TemplateError&>(e).detail().size(), 10) << e.what();
        }
    }
}

TEST(TemplateEngine, AnErrorQuotesALongPieceOfTheTemplateCut)
{
    // A piece of the template is quoted as the undefined-value errors quote a name: its first 80
    // characters and "…", however long it is.
    const QString digits(65000, QLatin1Char('1'));
    const QString name(65000, QLatin1Char('n'));
    // Six places where a parse error quotes a piece of the source: a long number, a long hex
    // number, a long name after a name, a tag name, junk after a for header and a test name.
    for (const QString& text : {QStringLiteral("{{ %1 }}").arg(digits), QStringLiteral("{{ 0x%1 }}").arg(digits),
                                QStringLiteral("{{ a %1 }}").arg(name), QStringLiteral("{% %1 %}").arg(name),
                                QStringLiteral("{% for x in y %1 %}").arg(name),
                                QStringLiteral("{{ x is %1 }}").arg(name)}) {
        SCOPED_TRACE(text.left(20).toStdString());
        try {
            Template::parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const TemplateError& e) {
            // Under 160 characters for 65,000 of input: 80 quoted characters, the ellipsis and the
            // message.
            EXPECT_LT(e.detail().size(), 160) << e.detail().left(300).toStdString();
            EXPECT_TRUE(e.detail().contains(QStringLiteral("…"))) << e.detail().left(300).toStdString();
        }
    }
    try {
        Template::parse(QStringLiteral("{{ %1 }}").arg(digits));
    } catch (const TemplateError& e) {
        // The exact detail is 80 ones, the ellipsis and the message.
        EXPECT_EQ(e.detail(), QStringLiteral("the number %1… is too large").arg(QString(80, QLatin1Char('1'))));
    }
}

TEST(TemplateEngine, RenderErrorsNameTheLine)
{
    const Template t = Template::parse(u8("a\n{% for x in items %}\n{{ x.name }}\n{% endfor %}\n{{ gone.x }}\n"));
    try {
        t.render(map({{"items", QVariantList{map({{"name", text("n")}})}}}));
        ADD_FAILURE() << "rendered";
    } catch (const TemplateError& e) {
        EXPECT_EQ(e.line(), 5);
        EXPECT_EQ(s(e.detail()), "'gone' is undefined");
    }
    try {
        t.render(map({{"items", 3}}));
        ADD_FAILURE() << "rendered";
    } catch (const TemplateError& e) {
        EXPECT_EQ(e.line(), 2);
    }
}

TEST(TemplateEngineAgainstJinja, NestingUpToTheLimitRendersTheSame)
{
    const QVariantMap v = values();
    // Every case below sits exactly at the limit and must still render as Jinja does; the
    // beyond-limit test adds one level to each.
    ASSERT_EQ(template_engine::MAX_NESTING, 64);
    expect_same_as_jinja({
        renders("64 nested ifs", repeat("{% if t %}\n", 64) + u8("x") + repeat("{% endif %}", 64), v),
        renders("64 parentheses", u8("{{ ") + repeat("(", 64) + u8("1") + repeat(")", 64) + u8(" }}")),
        renders("64 nots", u8("{{ ") + repeat("not ", 64) + u8("1 }}")),
        renders("64 list brackets", u8("{{ ") + repeat("[", 64) + u8("1") + repeat("]", 64) + u8(" }}")),
        renders("64 minus signs", u8("{{ ") + repeat("-", 64) + u8("1 }}")),
        renders("64 nested subscripts", u8("{{ ") + repeat("zeros[", 64) + u8("0") + repeat("]", 64) + u8(" }}"), v),
        renders("64 nested else branches", u8("{{ ") + repeat("1 if f else ", 64) + u8("2 }}"), v),
        renders("64 stacked conditions", u8("{{ 1") + repeat(" if t", 64) + u8(" }}"), v),
        renders("mixed nesting", u8("{{ ") + repeat("not (", 32) + u8("1") + repeat(")", 32) + u8(" }}")),
        renders("long flat chains",
                u8("{{ ") + repeat("t and ", 100) + u8("t }}|{{ 1") + repeat(" == 1", 100) + u8(" }}|{{ ") +
                    repeat("'a' ", 100) + u8("}}|{{ ") + repeat("f or ", 100) + u8("s }}|{{ items") +
                    repeat(".0.description", 1) + u8(" }}"),
                v),
        renders("many sibling blocks", repeat("{% if t %}a{% endif %}{% for x in numbers %}{{ x }}{% endfor %}", 2000),
                v),
    });
}

TEST(TemplateEngineAgainstJinja, RenderingsWithinTheBudgetsRenderTheSameAndRunawayOnesEnd)
{
    // The error details quote these values, so the expected texts of the cases follow from them.
    ASSERT_EQ(template_engine::MAX_STEPS, 10'000'000);
    ASSERT_EQ(template_engine::MAX_VALUE_BYTES, 32 * 1024 * 1024);
    QVariantList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(i);
    // title and long_title are texts of 200,000 and 400,000 characters to loop over.
    const QVariantMap v = map({{"ten", ten},
                               {"title", QVariant(QString(200000, QLatin1Char('a')))},
                               {"long_title", QVariant(QString(400'000, QLatin1Char('a')))}});
    const auto nested = [](int depth, const char* inner) {
        QString source = u8("Vertrag\n");
        for (int i = 0; i < depth; ++i)
            source += QStringLiteral("{% for x%1 in ten %}").arg(i);
        source += u8(inner);
        for (int i = 0; i < depth; ++i)
            source += u8("{% endfor %}");
        return source;
    };
    expect_same_as_jinja({
        // A million iterations that write one character in a thousand: well within the steps.
        renders("six nested loops", nested(6, "{% if x5 == 9 and x4 == 9 and x3 == 9 %}.{% endif %}"), v),
        renders("a filtered loop over a long text",
                u8("{% for c in title if c == 'a' %}{% if loop.last %}{{ loop.length }}{% endif %}{% endfor %}"), v),
        renders("the characters of a long text, index by index",
                u8("{% for c in title %}{{ title[loop.index0] if loop.last }}{% endfor %}{{ title[-1] }}"), v),
        // Nine nested loops over ten items write nothing and never reach the output cap.
        over_budget("nine nested loops writing nothing", nested(9, ""), v, 2, QStringLiteral("10000000 steps")),
        // Eleven million iterations: just past the budget.
        over_budget("seven nested loops", nested(7, ""), v, 2, QStringLiteral("10000000 steps")),
        // A text is walked character by character without building a list of them; 400,000
        // cubed iterations end on the steps.
        over_budget("loops over the characters of a long title",
                    u8("\n\n") + repeat("{% for c in long_title %}", 3) + repeat("{% endfor %}", 3), v, 3,
                    QStringLiteral("10000000 steps")),
        // A filter keeps what it passes: each loop holds the 400,000 characters it kept while
        // the next one keeps them again.
        over_budget("filtered loops over the characters of a long title",
                    u8("{% for a in long_title if a %}\n\n{% for b in long_title if b %}{% endfor %}{% endfor %}"), v,
                    3, QStringLiteral("32 MB")),
    });
}

TEST(TemplateEngine, NestingBeyondTheLimitIsRefusedWithTheLine)
{
    const QVariantMap v = values();
    // 64 nested loops render (Jinja itself cannot compile more than 20 nested loops).
    EXPECT_EQ(s(Template::parse(repeat("{% for x in numbers %}\n", 64) + u8("x") + repeat("{% endfor %}", 64))
                    .render(map({{"numbers", QVariantList{1}}}))),
              std::string(64, '\n') + "x");
    // 32 loops each holding an if make 64 levels of mixed nesting, exactly the limit.
    EXPECT_EQ(s(Template::parse(repeat("{% for x in zeros %}{% if t %}", 32) + u8("y") +
                                repeat("{% endif %}{% endfor %}", 32))
                    .render(v)),
              "y");
    // Long chains that do not nest are not limited.
    EXPECT_EQ((Template::parse(u8("{{ ") + repeat("t and ", 20000) + u8("t }}|{{ 1") + repeat(" == 1", 20000) +
                               u8(" }}|{{ ") + repeat("'a' ", 20000) + u8("}}|{{ s") + repeat(".0", 20000) + u8(" }}"))
                   .render(v)
                   .size()),
              qsizetype(4 + 1 + 4 + 1 + 20000 + 1 + 1));

    struct Deep {
        const char* name;
        QString source;
        int line;
    };
    const std::vector<Deep> deep = {
        {"65 nested ifs", repeat("{% if t %}\n", 65) + u8("x") + repeat("{% endif %}", 65), 65},
        {"65 nested fors", repeat("{% for x in numbers %}\n", 65) + repeat("{% endfor %}", 65), 65},
        {"65 nested blocks, mixed", repeat("{% if t %}\n{% for x in numbers %}\n", 33), 65},
        {"65 parentheses", u8("\n{{ ") + repeat("(", 65) + u8("1") + repeat(")", 65) + u8(" }}"), 2},
        {"65 nots", u8("{{ ") + repeat("not ", 65) + u8("1 }}"), 1},
        {"65 list brackets", u8("{{ ") + repeat("[", 65) + u8("1") + repeat("]", 65) + u8(" }}"), 1},
        {"65 minus signs", u8("{{ ") + repeat("-", 65) + u8("1 }}"), 1},
        {"65 nested subscripts", u8("{{ ") + repeat("zeros[", 65) + u8("0") + repeat("]", 65) + u8(" }}"), 1},
        {"65 nested else branches", u8("{{ ") + repeat("1 if f else ", 65) + u8("2 }}"), 1},
        {"65 stacked conditions", u8("{{ 1") + repeat(" if t", 65) + u8(" }}"), 1},
        {"20000 parentheses", u8("{{ ") + repeat("(", 20000) + u8("1") + repeat(")", 20000) + u8(" }}"), 1},
        {"20000 unclosed parentheses", u8("{% if ") + repeat("(", 20000), 1},
        {"20000 nested ifs", repeat("{% if t %}", 20000), 1},
        {"20000 nested fors, one line each", repeat("{% for x in y %}\n", 20000), 65},
        {"20000 nots", u8("{{ ") + repeat("not ", 20000) + u8("1 }}"), 1},
        {"20000 brackets", u8("{{ ") + repeat("[", 20000), 1},
    };
    // Parse and render run together, so the limit may be enforced at either stage, and the detail
    // must name 64.
    for (const Deep& d : deep) {
        SCOPED_TRACE(d.name);
        try {
            Template::parse(d.source).render(v);
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.line(), d.line) << e.what();
            EXPECT_TRUE(e.detail().contains(QStringLiteral("64"))) << e.what();
        }
    }
}

TEST(TemplateEngine, RenderingTimeGrowsWithTheOutputOnly)
{
    QVariantList items;
    // 100,000 items make the output large enough that work growing faster than the output would
    // show in the time.
    const int count = 100000;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(map({{"description", QStringLiteral("Posten %1").arg(i)}, {"total", 1.5}}));
    const QVariantMap context = map({{"items", items}, {"s", text("Text")}, {"t", true}});

    const testing_support::WorkTimer work;
    const QString loop = Template::parse(u8("{% for item in items %}{{ loop.index }}. {{ item.description }} "
                                            "{{ item.total }}{% if loop.last %}!{% endif %}\n{% endfor %}"))
                             .render(context);
    EXPECT_TRUE(loop.startsWith(u8("1. Posten 0 1.5\n2. Posten 1 1.5\n")));
    EXPECT_TRUE(loop.endsWith(u8("100000. Posten 99999 1.5!\n")));
    // One line per item, and loop.last marks only the last.
    EXPECT_EQ(loop.count(QLatin1Char('\n')), count);

    // count / 5 = 20,000 copies of a line that renders as "Text text – x" and a newline, 14
    // characters. The template's trailing newline is dropped, hence 20,000 × 14 − 1.
    const QString big_source = repeat("{{ s }} text – {% if t %}x{% else %}y{% endif %}{# note #}\n", count / 5);
    const QString big = Template::parse(big_source).render(context);
    EXPECT_EQ(big.size(), qsizetype(count / 5) * 14 - 1);
    // A quadratic step would take hours here; linear work takes a second or two even under
    // the sanitizers.
    EXPECT_LT(work.elapsed_ms(), 60000);
}

TEST(TemplateEngine, ATextGrowingBeyondTheLimitEndsWithAnErrorInsteadOfFillingTheMemory)
{
    QVariantList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(i);
    const QVariantMap context = map({{"l", thousand}, {"s", QVariant(QString(1000, QLatin1Char('x')))}});
    struct Case {
        const char* name;
        QString source;
        int line;
    };
    // The first case would write 10^9 × 6 characters and the second 10^6 × 1,000. Both must stop
    // at the 16 MB output limit and give the line the case names.
    const Case cases[] = {
        // A thousand million lines of literal text.
        {"loops of literal text",
         u8("{% for a in l %}{% for b in l %}{% for c in l %}\nZeile"
            "{% endfor %}{% endfor %}{% endfor %}"),
         1},
        // Printed values: a thousand characters a time.
        {"loops of printed values", u8("\n\n{% for a in l %}{% for b in l %}{{ s }}{% endfor %}{% endfor %}"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::WorkTimer work;
        try {
            Template::parse(c.source).render(context);
            ADD_FAILURE() << "rendered";
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_TRUE(e.detail().contains(QStringLiteral("16 MB"))) << e.what();
        }
        EXPECT_LT(work.elapsed_ms(), 30000);
    }
    // Just below the limit renders.
    const QString below =
        Template::parse(u8("{% for a in l %}{% for b in l %}{{ s }}{% endfor %}{% endfor %}"))
            .render(map({{"l", QVariantList(4, 1)},
                         {"s", QVariant(QString(template_engine::MAX_OUTPUT / 16, QLatin1Char('y')))}}));
    // Four times four prints of MAX_OUTPUT / 16 characters make exactly MAX_OUTPUT, so output that
    // reaches the limit without passing it still renders.
    EXPECT_EQ(below.size(), template_engine::MAX_OUTPUT);
}

namespace {

/// What one rendering in a child process gave: its error (if any), its work (CPU time, which a
/// busy machine does not change) and how far its resident memory grew above what it started with.
struct ChildRun {
    // True only when the child reported a TemplateError.
    bool failed = false;
    int line = 0;
    std::string detail;
    // CPU time the child spent on parsing and rendering.
    qint64 milliseconds = 0;
    // Peak resident size minus the resident size before rendering, in kB.
    qint64 memory_growth_kb = 0;
};

// Returns the first number after the given field of /proc/self/status, which is in kB for the
// memory fields. It gives -1 when the file cannot be read or the field is missing.
qint64 status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

/// Renders in a forked child, so that the peak of its resident memory is its own and a
/// runaway rendering cannot take the test process down with it.
ChildRun render_in_child(const QString& source, const QVariantMap& context)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    // The child renders, writes one report and exits, while the parent only reads and waits.
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
        if (clear_refs.open(QIODevice::WriteOnly)) // "5" sets the peak back to the current size
            clear_refs.write("5");
        clear_refs.close();
        // Read after the peak is reset, so the difference counts only what parsing and rendering
        // add.
        const qint64 before = status_kb("VmRSS:");
        QByteArray result;
        const testing_support::WorkTimer work(CLOCK_PROCESS_CPUTIME_ID); // the child's one thread
        try {
            Template::parse(source).render(context);
            result = "ok\n0\n";
        } catch (const TemplateError& e) {
            // The detail is cut to 200 bytes, so the report stays short whatever the error quotes.
            result = "error\n" + QByteArray::number(e.line()) + '\n' + e.detail().toUtf8().left(200);
        } catch (const std::exception& e) {
            result = QByteArray("other\n0\n") + e.what();
        }
        const auto elapsed = qint64(work.elapsed_ms());
        // Report layout, one item per line: CPU milliseconds, memory growth in kB, then ok, error
        // or other, the line and the detail. The detail may itself hold newlines.
        result = QByteArray::number(elapsed) + '\n' + QByteArray::number(status_kb("VmHWM:") - before) + '\n' + result;
        const auto written = ::write(pipe_ends[1], result.constData(), std::size_t(result.size()));
        // _exit leaves at once, without the exit handlers and static destructors the child
        // inherited from the test process.
        _exit(written == result.size() ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    QByteArray output;
    char buffer[4096];
    // Reads until end of file, which comes when the child's write end closes at its exit.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    ::close(pipe_ends[0]);
    int status = 0;
    // Waiting reaps the child, so it is not left as a zombie.
    waitpid(pid, &status, 0);
    const QList<QByteArray> parts = output.split('\n');
    ChildRun run;
    // A short or missing report leaves the defaults, with failed false, so the caller's checks
    // report it.
    if (parts.size() < 5)
        return run;
    run.milliseconds = parts[0].toLongLong();
    run.memory_growth_kb = parts[1].toLongLong();
    // ok and other both read as not failed; only a TemplateError counts.
    run.failed = parts[2] == "error";
    run.line = parts[3].toInt();
    run.detail = parts.mid(4).join('\n').toStdString();
    return run;
}

#if defined(__SANITIZE_ADDRESS__)
// The test build runs without optimisation and under AddressSanitizer, which keeps freed memory
// in quarantine and adds its shadow: the bounds grow in proportion.
constexpr qint64 TIME_BOUND_MS = 30000;
constexpr qint64 MEMORY_BOUND_MB = 400;
#else
// Bounds without the sanitizer: two seconds of CPU and 100 MB of growth.
constexpr qint64 TIME_BOUND_MS = 2000;
constexpr qint64 MEMORY_BOUND_MB = 100;
#endif

// Nests depth loops over a literal list of ten, so the iteration count comes from the template
// alone: loops_around(6, …) runs the inner part 1,000,000 times.
QString loops_around(int depth, const QString& inner)
{
    QString source;
    for (int i = 0; i < depth; ++i)
        source += QStringLiteral("{% for x%1 in [0, 1, 2, 3, 4, 5, 6, 7, 8, 9] %}").arg(i);
    return source + inner + repeat("{% endfor %}", depth);
}

} // namespace

// One expression can do as much work as a loop: compare or search long texts, build a list of
// long texts and print it. The work counts where it is done, so none of these freezes the
// window: each ends with the error of its budget and its line, in bounded time and memory.
TEST(TemplateEngine, OneExpressionCountsTheWorkItDoes)
{
    // A full contract context whose gig title is length copies of a.
    const auto title = [](qsizetype length) {
        QVariantMap context = full_contract_context();
        context[QStringLiteral("gig_title")] = QString(length, QLatin1Char('a'));
        return context;
    };
    QStringList titles;
    // 2,000 references to the title in one list literal: with a one-megabyte title that is 2,000
    // MB of text if built and printed, so the 16 MB output limit must stop it first.
    for (int i = 0; i < 2000; ++i)
        titles << QStringLiteral("gig_title");
    const QString head = u8("Vertrag\n\n");
    struct Over {
        const char* name;
        QString source;
        QVariantMap context;
        QString budget;
    };
    // Worked numbers: six loops over ten run the comparison 1,000,000 times on titles of 32,767
    // characters, and the chain runs 60 comparisons each time. The search looks for b and 30,000
    // a's at each place of a million a's, where it does not occur.
    const std::vector<Over> cases = {
        {"a list of 2,000 one-megabyte titles, printed", head + u8("{{ [") + titles.join(u8(", ")) + u8("] }}"),
         title(1'000'000), QStringLiteral("16 MB")},
        {"six nested loops around comparing a title of 32,767 characters",
         head + loops_around(6, u8("{% if gig_title <= gig_title %}{% endif %}")), title(32767),
         QStringLiteral("steps")},
        {"six nested loops around comparing a title of 100,000 characters",
         head + loops_around(6, u8("{% if gig_title <= gig_title %}{% endif %}")), title(100'000),
         QStringLiteral("steps")},
        {"six nested loops around a chain of 60 such comparisons",
         head + loops_around(6, u8("{% if gig_title") + repeat(" <= gig_title", 60) + u8(" %}{% endif %}")),
         title(32767), QStringLiteral("steps")},
        {"two loops over ten around a loop over a title of 700,000 characters",
         head + loops_around(2, u8("{% for c in gig_title %}{% endfor %}")), title(700'000), QStringLiteral("steps")},
        {"a search for a long text that almost occurs at every place",
         head + loops_around(3, u8("{% if 'b") + repeat("a", 30000) + u8("' in gig_title %}{% endif %}")),
         title(1'000'000), QStringLiteral("steps")},
        {"a filter that keeps every character of a one-megabyte title",
         head + u8("{% for c in gig_title if c %}{% endfor %}"), title(1'000'000), QStringLiteral("32 MB")},
    };
    for (const Over& c : cases) {
        SCOPED_TRACE(c.name);
        // The sources stay under 64 KiB, so the work comes from the values and expressions, not
        // from a large template.
        ASSERT_LE(c.source.toUtf8().size(), 64 * 1024);
        const ChildRun run = render_in_child(c.source, c.context);
        EXPECT_TRUE(run.failed) << run.detail;
        EXPECT_EQ(run.line, 3) << run.detail;
        EXPECT_NE(run.detail.find(s(c.budget)), std::string::npos) << run.detail;
        EXPECT_LT(run.milliseconds, TIME_BOUND_MS);
        EXPECT_LT(run.memory_growth_kb, MEMORY_BOUND_MB * 1024);
    }

    // The text of a missing attribute names it in short: 2,000 of them keyed by a one-megabyte
    // title render as a list of undefined values, not as gigabytes of messages.
    QStringList lookups;
    for (int i = 0; i < 2000; ++i)
        lookups << QStringLiteral("gig_city[gig_title]");
    // gig_city is a text indexed by a one-megabyte text key; the list of 2,000 such lookups must
    // render without error within the same bounds.
    const ChildRun lookup =
        render_in_child(head + u8("{{ [") + lookups.join(u8(", ")) + u8("][0] is defined }}"), title(1'000'000));
    EXPECT_FALSE(lookup.failed) << lookup.detail;
    EXPECT_LT(lookup.milliseconds, TIME_BOUND_MS);
    EXPECT_LT(lookup.memory_growth_kb, MEMORY_BOUND_MB * 1024);
}

TEST(TemplateEngine, ParsedTemplatesRenderRepeatedlyWithDifferentValues)
{
    const Template t = Template::parse(u8("Hallo {{ name }}{% if vip %} (VIP){% endif %}"));
    EXPECT_EQ(s(t.render(map({{"name", text("Anna")}, {"vip", true}}))), "Hallo Anna (VIP)");
    EXPECT_EQ(s(t.render(map({{"name", text("Ben")}}))), "Hallo Ben");
    // A copy renders on its own. With an empty context the undefined name prints empty and the if
    // is false.
    const Template copy = t;
    EXPECT_EQ(s(copy.render(QVariantMap())), "Hallo ");
    // render parses and renders in one call; b is the float 2.0 and prints as 2.0.
    EXPECT_EQ(s(template_engine::render(u8("{{ a }}-{{ b }}"), map({{"a", 1}, {"b", 2.0}}))), "1-2.0");
    // check only parses, so the undefined a is no error, while the unclosed if is.
    EXPECT_NO_THROW(template_engine::check(u8("{% if a %}{% endif %}")));
    EXPECT_THROW(template_engine::check(u8("{% if a %}")), TemplateError);
}

TEST(TemplateEngine, ContextValuesComeFromQVariants)
{
    QVariantHash hash;
    hash.insert(QStringLiteral("k"), 1);
    const QVariantMap context = map({
        {"invalid", QVariant()},
        {"null", QVariant::fromValue(nullptr)},
        {"uint", QVariant::fromValue(4000000000u)},
        {"huge", QVariant::fromValue(std::numeric_limits<qulonglong>::max())},
        {"flt", QVariant::fromValue(2.5f)},
        {"chr", QVariant(QChar(u'ä'))},
        {"bytes", QVariant(QByteArray("caf\xc3\xa9"))},
        {"strings", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"hash", hash},
        {"date", QDate(2025, 8, 15)},
        {"string_null", QVariant(QString())},
    });
    // Invalid and null variants both print None. An unsigned int prints in full, but the largest
    // qulonglong becomes a float in Python's form. The float 2.5f, a QChar, UTF-8 bytes, a
    // QStringList, a QVariantHash and a QDate all convert. A null QString prints empty and is not
    // none.
    EXPECT_EQ(s(Template::parse(u8("{{ invalid }}|{{ null }}|{{ uint }}|{{ huge }}|{{ flt }}|{{ chr }}|{{ bytes }}|"
                                   "{{ strings }}|{{ hash.k }}|{{ date }}|[{{ string_null }}]|"
                                   "{{ string_null is none }}"))
                    .render(context)),
              "None|None|4000000000|1.8446744073709552e+19|2.5|ä|café|['a', 'b']|1|2025-08-15|[]|False");
    // QSize has no conversion, so rendering it throws ValueError.
    EXPECT_THROW(Template::parse(u8("{{ x }}")).render(map({{"x", QSize(1, 2)}})), platform::ValueError);
}
