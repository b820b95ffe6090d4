/*
 * Builds the program's PDF documents (invoice, offer, setlist, contract, tech rider and activity
 * report) from model data on top of pdf_frame. Each generate_* function follows the same order: it
 * gets the shared styles from _styles() and the profile, opens a Document through new_document()
 * (margins plus the "page x of y" label), and adds a header with the optional logo. It then adds
 * the body, mostly tables built with headed_table() and style_list_table() whose columns are
 * fitted with fit_words() after their rows and paddings are set. It ends with the closing footer
 * added last and writes the file, returning its path. Invoice and offer share CommercialDoc and
 * commercial_head(); _vat_rows() splits the tax by rate so the printed rows add up to the stored
 * total. Every data value passes through _esc()/esc() before it enters paragraph markup.
 */
#include "services/pdf_service.h"

#include "controllers/finance_controller.h"

#include "config.h"
#include "controllers/setlist_controller.h"
#include "controllers/settings_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "services/contract_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace pdf_service {

using i18n::_;
using namespace pdf_frame;

namespace {

const QString kDot = QStringLiteral(" · ");
const QString kWideDot = QStringLiteral("  ·  ");
const QString kDash = QStringLiteral("–");
// The only markup that breaks a paragraph line; newlines inside data flow as blanks, so lines that
// must stand apart are joined with this.
const QString kBr = QStringLiteral("<br/>");

// The argument is put inside the tags unchanged, so it must already be escaped data or markup.
QString bold(const QString& markup)
{
    return QStringLiteral("<b>") + markup + QStringLiteral("</b>");
}

// An absent value becomes an empty string, which join_present() then drops along with its
// separator.
QString opt(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// Stored texts may hold line breaks (an address typed on two lines); paragraph text flows them
// as blanks, so a value is escaped and its white space left to the paragraph.
QString esc(const std::optional<QString>& value)
{
    return _esc(opt(value));
}

/// The joined non-empty parts.
QString join_present(const QStringList& parts, const QString& separator)
{
    // Skipping empty parts keeps separators from doubling: {"a", "", "b"} joined with " · " gives
    // "a · b", not "a ·  · b".
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(separator);
}

QString city_line(const std::optional<QString>& postal_code, const std::optional<QString>& city)
{
    // Empty when both parts are absent or empty, which the callers test before adding a line.
    return join_present({opt(postal_code), opt(city)}, QStringLiteral(" ")).trimmed();
}

// Per-document page setup: margins in Margins order (left, right, top, bottom), the logo edge in
// cm used when no size setting applies, and the logo side used when the "pdf_logo_align" setting
// is neither "left" nor "right".
struct DocSetup {
    Margins margins;
    double logo_cm;
    QString logo_side; // "left" or "right"
};

// Invoice and offer both use this setup. Its frame is 595.28 − 70.87 − 56.69 − 2·6 ≈ 455.7 pt
// wide, so the 16 cm (453.5 pt) tables of those documents fit with about 2 pt to spare.
const DocSetup kInvoiceSetup{{cm(2.5), cm(2.0), cm(2.0), cm(2.5)}, 1.4, QStringLiteral("right")};
const DocSetup kSetlistSetup{{cm(2.5), cm(2.0), cm(2.0), cm(2.5)}, 1.4, QStringLiteral("left")};
const DocSetup kContractSetup{{cm(3.0), cm(3.0), cm(2.5), cm(2.5)}, 1.3, QStringLiteral("right")};
const DocSetup kRiderSetup{{cm(2.5), cm(2.5), cm(2.5), cm(2.5)}, 1.3, QStringLiteral("right")};
const DocSetup kActivitySetup{{cm(2.0), cm(2.0), cm(2.0), cm(2.5)}, 1.3, QStringLiteral("left")};

/// The logo of a document and the side it stands on.
struct Logo {
    // Empty when the logo is switched off or neither the chosen file nor the bundled icon exists.
    std::optional<Image> image;
    bool left = false;
};

Logo document_logo(const DocSetup& setup)
{
    // The setting wins over the setup's side. The side is passed upper-cased to _logo_image(),
    // which compares it case-insensitively with "RIGHT".
    const QString side = _logo_align_pref(setup.logo_side);
    return {_logo_image(setup.logo_cm, side.toUpper()), side == u"left"};
}

Document new_document(const DocSetup& setup)
{
    Document doc(setup.margins);
    // The label goes on every page, including a single one; page and count are filled into the
    // translated text as x and y.
    doc.set_page_label([](int page, int pages) { return _("pdf_page_x_of_y", {{"x", page}, {"y", pages}}); });
    return doc;
}

/// The closing lines under a document's body: a gap, a thin rule and the profile's chosen fields
/// (no line without a profile).
Flow closing_block(const std::optional<models::Profile>& profile, const QStringList& fields,
                   const std::map<QString, Style>& st)
{
    // A 1 cm gap, a 0.5 pt grey rule and a small gap come first. Without a profile the block is
    // only these, with no footer line under the rule.
    Flow block{Spacer{cm(1.0)}, Rule{0.5, COL_GREY}, Spacer{cm(0.15)}};
    if (profile)
        block.push_back(Paragraph{join_present(fields, kDot), st.at(QStringLiteral("footer"))});
    return block;
}

/// Ends the document with its closing lines, which never stand alone on a page: when they do not
/// fit under the body, its last lines (the last rows of a table, under its header) go along.
void closing_footer(Document& doc, const std::optional<models::Profile>& profile, const QStringList& fields,
                    const std::map<QString, Style>& st)
{
    // add_closing() expects to be called last and once, so each generate_* function that has a
    // footer calls this as its final step before write().
    doc.add_closing(closing_block(profile, fields, st));
}

// Returns the path so the generate_* functions can hand it back; when writing fails,
// Document::write throws std::runtime_error and nothing is returned.
QString write(const Document& doc, const QString& output_path)
{
    doc.write(output_path);
    return output_path;
}

// ---------------------------------------------------------------------------------------------
// Invoice and offer

struct CommercialDoc {
    // The only effect shown here is in letterhead(), where an invoice's header cells get no top
    // padding.
    bool is_invoice = true;
    QString title;
    // The key is translated in document_data(); the value is already escaped or markup, such as a
    // date or the en dash.
    std::vector<std::pair<QString, QString>> data_rows; // label key, value (escaped)
    // Points into the invoice or offer being printed; it is only read while that object is alive
    // inside the generate_* call.
    const models::Contact* contact = nullptr;
    QString service_line; // invoice only, markup
    QString description_header;
    std::vector<models::LineItem> items;
    // label_rate names the single VAT row used when vat_rows holds fewer than two rates.
    double net = 0, tax = 0, gross = 0, label_rate = 19;
    std::vector<VatRow> vat_rows; // more than one: a row per rate in place of the one VAT row
};

Flow letterhead(const CommercialDoc& d, const std::optional<models::Profile>& profile, const Logo& logo,
                const std::map<QString, Style>& st)
{
    // Without a profile the sender cell is an empty paragraph, so the title still stands in the
    // right column.
    const Flow sender = text(profile ? _sender_block(*profile) : QString(), st.at(QStringLiteral("normal")));
    const Paragraph title{d.title, st.at(QStringLiteral("h1"))};
    Flow left, right;
    // A left logo stands above the sender's address; a right logo stands above the title; without
    // a logo only the texts remain.
    if (logo.image && logo.left) {
        left = {*logo.image, Spacer{cm(0.1)}};
        left.insert(left.end(), sender.begin(), sender.end());
        right = {title};
    } else if (logo.image) {
        left = sender;
        right = {*logo.image, Spacer{cm(0.1)}, title};
    } else {
        left = sender;
        right = {title};
    }
    // 9 + 7 cm = 16 cm, the width shared by all tables of invoice and offer.
    Table table({cm(9), cm(7)});
    table.add_row({left, right});
    table.valign({}, VAlign::Top);
    if (d.is_invoice)
        table.padding_top({}, 0);
    return {std::move(table)};
}

Table document_data(const CommercialDoc& d, const std::map<QString, Style>& st)
{
    // A document number stays on one line ("LN-/RE-2026-001" must not break after a hyphen):
    // a value longer than its 3 cm widens the block, taking the room from the recipient's side.
    const Style& label_style = st.at(QStringLiteral("bold"));
    const Style value_style = unbroken(st.at(QStringLiteral("right")));
    // 12 pt is the default 6 pt left plus 6 pt right padding these cells keep (only top and bottom
    // are changed below).
    const double padding = 12 + 1; // the cells' left and right padding, and a point to spare
    double label_width = 0;
    double value_width = cm(3);
    for (const auto& [key, value] : d.data_rows) {
        label_width = std::max(label_width, text_width(Paragraph{_(key) + u':', label_style}) + padding);
        // Starts from 3 cm, so a short value still gets the full column; a longer one widens it to
        // its unbroken width.
        value_width = std::max(value_width, text_width(Paragraph{value, value_style}) + padding);
    }
    // The block is kept between 7 and 11 cm. For example, 73 pt of labels and an 85 pt value
    // column sum to 158 pt, which is raised to cm(7) ≈ 198.4 pt, leaving 113.4 pt for the labels.
    const double block_width = std::min(std::max(cm(7), label_width + value_width), cm(11));
    Table data({block_width - value_width, value_width});
    for (const auto& [key, value] : d.data_rows)
        data.add_row({text(_(key) + u':', label_style), text(value, value_style)});
    data.padding_top({}, 2).padding_bottom({}, 2);

    // The recipient's address gets whatever the data block leaves of the 16 cm.
    Table outer({cm(16) - block_width, block_width});
    outer.add_row({text(d.contact ? _recipient_block(*d.contact) : QString(), st.at(QStringLiteral("normal"))),
                   Flow{std::move(data)}});
    outer.valign({}, VAlign::Top);
    return outer;
}

/// A table whose first row is `headings`, one per column. Its columns are fitted to its words
/// (Table::fit_words) once its rows and paddings are set.
Table headed_table(std::vector<double> widths, const std::vector<Paragraph>& headings)
{
    // Each heading becomes a one-paragraph cell, so the table's row 0 is its heading row, which
    // style_list_table() styles and repeats.
    Table table(std::move(widths));
    std::vector<Flow> row;
    for (const Paragraph& heading : headings)
        row.push_back(Flow{heading});
    table.add_row(std::move(row));
    return table;
}

/// The narrowest a column of text becomes to give room to numbers and to words of other columns.
constexpr double kNarrowestText = cm(2.0);

/// The look of every list table: its heading row dark and repeated on each page, the rows
/// striped, 4 pt of room around each cell's text, a dark rule under the heading.
Table& style_list_table(Table& table, VAlign valign)
{
    // {0, 0, -1, 0} is every column of row 0 (the heading row), and {0, 1, -1, -1} is every row
    // after it, so the stripes start white on the first data row. Left, top and bottom padding
    // become 4 pt; the right padding keeps its default 6 pt.
    return table.repeat_rows(1)
        .background({0, 0, -1, 0}, COL_DARK)
        .row_backgrounds({0, 1, -1, -1}, {Qt::white, COL_LIGHT})
        .valign({}, valign)
        .padding_top({}, 4)
        .padding_bottom({}, 4)
        .padding_left({}, 4)
        .line_below({0, 0, -1, 0}, 1, COL_DARK);
}

Table items_table(const CommercialDoc& d, const std::map<QString, Style>& st)
{
    const Style& hdr = st.at(QStringLiteral("hdr"));
    const Style& hdr_r = st.at(QStringLiteral("hdr_r"));
    const Style& normal = st.at(QStringLiteral("normal"));
    // number stays left-aligned and right is right-aligned; both never wrap, so amounts and counts
    // stay on one line.
    const Style number = unbroken(normal);
    const Style right = unbroken(st.at(QStringLiteral("right")));
    // The two amount columns take 0.5 cm each from the description, so that a five-digit amount
    // with its currency stays on one line; wider numbers take more.
    Table table = headed_table({cm(1.2), cm(6.1), cm(1.8), cm(2.7), cm(1.5), cm(2.7)},
                               {{_("pdf_col_pos"), hdr},
                                {d.description_header, hdr},
                                {_("pdf_col_quantity"), hdr},
                                {_("pdf_col_unit_price"), hdr_r},
                                {_("pdf_col_vat"), hdr},
                                {_("pdf_col_total"), hdr_r}});
    // d is captured by reference because rows are made only when the layout reaches them, during
    // write(); d lives until then in the generate_* function. The position printed is the row
    // index plus one, taken from the order line_items() sorted the items into.
    table.add_rows(int(d.items.size()), [&d, normal, number, right](int i) {
        const models::LineItem& item = d.items[std::size_t(i)];
        // An absent quantity or rate counts as 0. The line total printed is quantity × unit price,
        // without tax.
        const double quantity = item.quantity.value_or(0.0);
        const double rate = item.tax_rate.value_or(0.0);
        return std::vector<Flow>{text(QString::number(i + 1), number),
                                 text(_esc(item.description), normal),
                                 text(_format_quantity(quantity), right),
                                 text(_format_currency(item.unit_price), right),
                                 text(_format_rate(rate) + QStringLiteral(" %"), number),
                                 text(_format_currency(quantity * item.unit_price), right)};
    });
    // {0, -1, -1, -1} is the last row across all columns, so a grey rule closes the item list.
    style_list_table(table, VAlign::Middle).line_below({0, -1, -1, -1}, 1, COL_GREY);
    // Only the description column gives room, down to 2 cm, for numbers and heading words in the
    // other columns.
    table.fit_words({{1, kNarrowestText}});
    return table;
}

Table totals_table(const CommercialDoc& d, const std::map<QString, Style>& st)
{
    const Style& right = st.at(QStringLiteral("right"));
    const Style& total = st.at(QStringLiteral("total"));
    const std::vector<VatRow>& rates = d.vat_rows;
    std::vector<std::pair<Paragraph, Paragraph>> rows; // label, amount
    // Labels are plain right-aligned text that may wrap; amounts use the same style but unbroken.
    rows.push_back({{_("pdf_net_amount") + u':', right}, {_format_currency(d.net), unbroken(right)}});
    // With two or more rates there is one row per rate naming its base, for example "plus 19 % VAT
    // (100,00 EUR):"; otherwise one row uses d.label_rate and d.tax.
    if (rates.size() > 1) {
        for (const VatRow& row : rates)
            rows.push_back({{_("pdf_plus_vat", {{"rate", _format_rate(row.rate)}}) + QStringLiteral(" (") +
                                 _format_currency(row.base) + QStringLiteral("):"),
                             right},
                            {_format_currency(row.tax), unbroken(right)}});
    } else {
        rows.push_back({{_("pdf_plus_vat", {{"rate", _format_rate(d.label_rate)}}) + u':', right},
                        {_format_currency(d.tax), unbroken(right)}});
    }
    // The gross total uses the larger bold "total" style for both label and amount.
    rows.push_back({{_("pdf_total_amount") + u':', total}, {_format_currency(d.gross), unbroken(total)}});

    // The amounts get 3 cm, so that "12.345,67 EUR" stays on one line and ends where the item
    // totals end; with several rates the label names its base as well, in room taken from the
    // empty first column. A wider amount or label takes the room it needs from the empty column;
    // a label that still does not fit wraps above its amount, which always stands whole.
    const double padding = 12 + 1;
    double amount_width = cm(3.0);
    double label_width = rates.size() > 1 ? cm(6.0) : cm(4.0);
    double label_needed = 0;
    for (const auto& [label, amount] : rows) {
        amount_width = std::max(amount_width, text_width(amount) + padding);
        label_needed = std::max(label_needed, text_width(label) + padding);
    }
    // The label column grows to what its widest label needs, but not beyond what the amount column
    // leaves of 16 cm. For example, with one rate, labels needing 150 pt and an 85 pt amount
    // column, it becomes min(150, 453.5 − 85) = 150 pt, leaving 218.5 pt for the empty first
    // column.
    label_width = std::max(label_width, std::min(label_needed, cm(16.0) - amount_width));
    // The cap keeps the empty first column from going negative when the amounts alone take nearly
    // the whole width.
    label_width = std::min(label_width, std::max(0.0, cm(16.0) - amount_width));
    Table table({cm(16.0) - amount_width - label_width, label_width, amount_width});
    for (auto& [label, amount] : rows)
        table.add_row({{}, Flow{label}, Flow{amount}});
    // {1, -1, 2, -1} is the label and amount cells of the last row: the gross total row gets a
    // dark line above and a light background, while the empty first column stays plain.
    table.padding_top({}, 3)
        .padding_bottom({}, 3)
        .line_above({1, -1, 2, -1}, 1, COL_DARK)
        .background({1, -1, 2, -1}, COL_LIGHT);
    return table;
}

/// The shared flow of invoice and offer up to and including the totals.
void commercial_head(Document& doc, const CommercialDoc& d, const std::optional<models::Profile>& profile,
                     const std::map<QString, Style>& st)
{
    // letterhead() returns a flow of one table; its elements are moved into the document one by
    // one.
    for (Element& e : letterhead(d, profile, document_logo(kInvoiceSetup), st))
        doc.add(std::move(e));
    doc.add(Spacer{cm(0.5)});
    doc.add(Rule{2, COL_DARK});
    doc.add(Spacer{cm(0.5)});
    doc.add(document_data(d, st));
    doc.add(Spacer{cm(0.8)});
    if (!d.service_line.isEmpty()) {
        doc.add(Paragraph{d.service_line, st.at(QStringLiteral("small"))});
        doc.add(Spacer{cm(0.3)});
    }
    doc.add(items_table(d, st));
    doc.add(Spacer{cm(0.4)});
    // The totals stand together, and move along with the closing lines as one.
    doc.add(KeepTogether{{totals_table(d, st)}});
}

// Copies the items into LineItem values (Item must convert to models::LineItem) and sorts them by
// position, treating a missing position as 0. The sort is stable, so items with equal positions
// keep their stored order.
template <class Item> std::vector<models::LineItem> line_items(const std::vector<Item>& items)
{
    std::vector<models::LineItem> out(items.begin(), items.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.position.value_or(0) < b.position.value_or(0); });
    return out;
}

QString cents_text(double amount)
{
    // Two decimals of text, the form the amounts are compared in.
    return platform::fixed_float_text(amount, 2);
}

double to_cents(double amount)
{
    // Rounds to whole cents by way of the two-decimal text. For example, 12.5 gives "12.50" and
    // then 1250, so sums of cents compare as the printed amounts do.
    return std::nearbyint(cents_text(amount).toDouble() * 100.0);
}

/// Why an image could not be read, in the user's language.
QString image_error_text(const QImageReader& reader)
{
    // Maps the reader's error to a translated reason; both format errors become the same "not an
    // image" text.
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: {
        // The reader says "not found" for any file it cannot open; the file itself says why.
        QFile file(reader.fileName());
        // errno is cleared before the open so that the reason read afterwards belongs to this
        // open.
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            return i18n::reason_text(platform::reason_from_file_device(file, errno));
        // The file opens now although the reader reported it missing, so the reason falls back to
        // "no such file".
        return i18n::reason_text(platform::reason_from_errno(ENOENT));
    }
    case QImageReader::UnsupportedFormatError:
    case QImageReader::InvalidDataError:
        return _("pdf_logo_not_image");
    default:
        break;
    }
    // For every other error the reader's own error string is passed on.
    return i18n::reason_text(reader.errorString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The frame's pieces

std::map<QString, Style> _styles()
{
    // Builds a style from size, leading, weight, colour and alignment; other Style fields keep
    // their defaults.
    auto style = [](double size, double leading, bool bold, QColor colour, Qt::Alignment align = Qt::AlignLeft) {
        Style s;
        s.size = size;
        s.leading = leading;
        s.bold = bold;
        s.color = colour;
        s.align = align;
        return s;
    };
    // Callers look styles up with st.at(), which throws std::out_of_range for a key not set here.
    std::map<QString, Style> st;
    st[QStringLiteral("h1")] = style(22, 26, false, COL_DARK);
    st[QStringLiteral("h1")].space_after = 4;
    st[QStringLiteral("h2")] = style(12, 16, false, COL_DARK);
    st[QStringLiteral("h2")].space_before = 8;
    st[QStringLiteral("normal")] = style(9, 13, false, Qt::black);
    st[QStringLiteral("small")] = style(8, 11, false, COL_GREY);
    st[QStringLiteral("right")] = style(9, 13, false, Qt::black, Qt::AlignRight);
    st[QStringLiteral("bold")] = style(9, 13, true, Qt::black);
    st[QStringLiteral("bold_r")] = style(9, 13, true, Qt::black, Qt::AlignRight);
    st[QStringLiteral("hdr")] = style(9, 13, true, Qt::white);
    st[QStringLiteral("hdr_r")] = style(9, 13, true, Qt::white, Qt::AlignRight);
    st[QStringLiteral("total")] = style(11, 15, true, COL_DARK, Qt::AlignRight);
    st[QStringLiteral("footer")] = style(7.5, 11, false, COL_GREY, Qt::AlignHCenter);
    return st;
}

std::optional<models::Profile> _get_profile(qint64 profile_id)
{
    return settings_controller::get_profile(profile_id);
}

QString _logo_align_pref(const QString& fallback)
{
    const QString value = settings_controller::get_setting(QStringLiteral("pdf_logo_align"));
    // Any other value, including an empty one, gives the caller's fallback.
    return value == u"left" || value == u"right" ? value : fallback;
}

std::optional<Image> _logo_image(double size_cm, const QString& align)
{
    // Only the exact text "0" turns the logo off; an empty or unknown setting shows it.
    if (settings_controller::get_setting(QStringLiteral("pdf_logo_show")) == u"0")
        return std::nullopt;
    QString path = settings_controller::get_setting(QStringLiteral("pdf_logo_path"));
    // A missing or non-file path falls back to icon.png in the assets folder; if that is missing
    // too, there is no logo.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        path = QDir(config::ASSETS_DIR()).filePath(QStringLiteral("icon.png"));
    if (!QFileInfo(path).isFile())
        return std::nullopt;

    double edge_cm = size_cm;
    bool whole = false;
    // A whole number of millimetres overrides size_cm, with 8 mm as the smallest. For example,
    // "25" gives 2.5 cm and "5" gives 0.8 cm; text that is not a whole number keeps size_cm.
    const int mm = settings_controller::get_setting(QStringLiteral("pdf_logo_size_mm")).trimmed().toInt(&whole);
    if (whole)
        edge_cm = std::max(mm / 10.0, 0.8);

    QImageReader reader(path);
    QImage image = reader.read();
    // An unreadable logo throws, naming the path and the reason, so the whole document fails
    // instead of printing without its logo.
    if (image.isNull())
        throw std::runtime_error(
            _("pdf_logo_unreadable", {{"path", QDir::toNativeSeparators(path)}, {"error", image_error_text(reader)}})
                .toStdString());
    Image element;
    element.image = std::move(image);
    // The logo is drawn square at this edge; an image of other proportions is stretched to fit.
    element.width = element.height = cm(edge_cm);
    element.align = align.compare(u"RIGHT", Qt::CaseInsensitive) == 0 ? Qt::AlignRight : Qt::AlignLeft;
    return element;
}

QString _sender_block(const models::Profile& p)
{
    // The name stands first and in bold. The company follows only when it is set and differs from
    // the name; join_present() drops the lines whose value is empty.
    QStringList lines{bold(_esc(p.name))};
    if (p.company && !p.company->isEmpty() && *p.company != p.name)
        lines << esc(p.company);
    // The postal code and city are joined first and then escaped as one value.
    lines << esc(p.address) << _esc(city_line(p.postal_code, p.city)) << esc(p.email) << esc(p.phone);
    // A VAT id takes precedence; the tax number is printed only when no VAT id is set.
    if (p.tax_id && !p.tax_id->isEmpty())
        lines << _("pdf_vat_id") + QStringLiteral(": ") + esc(p.tax_id);
    else if (p.tax_number && !p.tax_number->isEmpty())
        lines << _("pdf_tax_number") + QStringLiteral(": ") + esc(p.tax_number);
    return join_present(lines, kBr);
}

QString _recipient_block(const models::Contact& c)
{
    QStringList lines;
    if (c.company && !c.company->isEmpty())
        lines << bold(esc(c.company));
    lines << _esc(c.name);
    if (c.address && !c.address->isEmpty())
        lines << esc(c.address);
    const QString city = city_line(c.postal_code, c.city);
    if (!city.isEmpty())
        lines << _esc(city);
    // Joined without dropping empties, so the name line stands even when it is empty; the other
    // lines are added only when they have text.
    return lines.join(kBr);
}

QString _format_currency(std::optional<double> amount)
{
    // An absent amount prints as 0; the formatted text is escaped like any other data.
    return _esc(formatting::fmt_money(amount.value_or(0.0), 2));
}

QString _format_date(const std::optional<QDate>& date)
{
    // An absent or invalid date prints as the en dash.
    return date && date->isValid() ? date->toString(QStringLiteral("dd.MM.yyyy")) : kDash;
}

QString _esc(const QString& value)
{
    return escape(value);
}

QString _format_quantity(double quantity)
{
    char buffer[64];
    // Six significant digits in the shortest of fixed and exponential form: 2.5 gives "2.5", 3
    // gives "3", and 1234567 gives "1.23457e+06". The 64-byte buffer holds any double in this
    // form.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, quantity, std::chars_format::general, 6);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

QString _format_rate(double rate)
{
    // Infinity and NaN are printed as QString::number gives them instead of being rounded.
    if (!std::isfinite(rate))
        return QString::number(rate);
    // Rounds to a whole percent: 19.4 prints "19". The zero test also catches −0.0, so −0.4 prints
    // "0" rather than "-0".
    const double whole = std::nearbyint(rate);
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

// Groups items by their printed rate, so 19 and 19.2 share one row, keeping the rate of the first
// item of each group. Rows appear in the order their rate first occurs, and each holds the summed
// base (quantity × price) and tax.
std::vector<VatRow> _vat_rows(const std::vector<models::LineItem>& items, double total_tax)
{
    std::vector<VatRow> rows;
    std::vector<QString> keys;
    for (const models::LineItem& item : items) {
        const double rate = item.tax_rate.value_or(0.0);
        const double base = item.quantity.value_or(0.0) * item.unit_price;
        const QString key = _format_rate(rate);
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            keys.push_back(key);
            rows.push_back({rate, 0, 0});
            it = keys.end() - 1;
        }
        VatRow& row = rows[std::size_t(it - keys.begin())];
        row.base += base;
        row.tax += base * rate / 100.0;
    }
    // With no items there are no rows; returning here also keeps the loop below from reading
    // rows[0].
    if (rows.empty())
        return rows;
    double printed = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The taxes become whole cents while the loop tracks the printed sum and the row with the
        // largest absolute tax.
        rows[i].tax = to_cents(rows[i].tax);
        printed += rows[i].tax;
        if (std::abs(rows[i].tax) > std::abs(rows[largest].tax))
            largest = i;
    }
    // The rounding difference goes to the largest row, so the rows add up to the total. For
    // example, taxes of 10.004 and 5.004 round to 1000 and 500 cents; a total of 15.01 adds 1 cent
    // to the first row, giving 10.01 and 5.00.
    rows[largest].tax += to_cents(total_tax) - printed;
    // Back from cents to currency units.
    for (VatRow& row : rows)
        row.tax /= 100.0;
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Invoice and offer

QString generate_invoice_pdf(const models::Invoice& invoice, qint64 profile_id, const QString& output_path)
{
    const auto st = _styles();
    const auto profile = _get_profile(profile_id);

    CommercialDoc d;
    d.title = _("pdf_invoice_title");
    d.data_rows = {{QStringLiteral("pdf_invoice_number"), _esc(invoice.invoice_number)},
                   {QStringLiteral("pdf_invoice_date"), _format_date(invoice.date)},
                   {QStringLiteral("pdf_payment_due"), _format_date(invoice.due_date)}};
    // The address pointer refers to the invoice's loaded contact, which outlives the document
    // written here.
    d.contact = &invoice.contact.get();
    const std::optional<models::Gig>& gig = invoice.gig.get();
    // The service line appears only when the invoice has a gig with a valid date.
    if (gig && gig->date.isValid())
        d.service_line = _("pdf_service_date") + QStringLiteral(": ") + _format_date(gig->date) +
                         QStringLiteral("  | ") + _esc(gig->title);
    d.description_header = _("pdf_col_description");
    d.items = line_items(invoice.items.get());
    d.net = invoice.amount_net.value_or(0.0);
    d.tax = invoice.amount_tax.value_or(0.0);
    d.gross = invoice.amount_gross.value_or(0.0);
    // Without a stored rate, the single VAT row is labelled 19 %.
    d.label_rate = invoice.tax_rate.value_or(19.0);

    // Rows per rate only where they account for the stored tax: totals that were set apart from
    // the items keep the one row of the stored rate.
    d.vat_rows = _vat_rows(d.items, d.tax);
    double item_tax = 0;
    for (const models::LineItem& item : d.items)
        item_tax += item.quantity.value_or(0.0) * item.unit_price * item.tax_rate.value_or(0.0) / 100.0;
    // Tolerates one cent of rounding per rate row. For example, two rows summing to 1500 cents
    // against 1503 stored differ by 3 > 2, so the split is dropped and the single row of the
    // stored rate and tax is printed.
    if (std::abs(to_cents(item_tax) - to_cents(d.tax)) > double(d.vat_rows.size()))
        d.vat_rows.clear();

    Document doc = new_document(kInvoiceSetup);
    commercial_head(doc, d, profile, st);
    doc.add(Spacer{cm(0.8)});
    // Bank details are printed only when an IBAN or a bank name is set; a BIC alone does not start
    // the block.
    if (profile && ((profile->bank_iban && !profile->bank_iban->isEmpty()) ||
                    (profile->bank_name && !profile->bank_name->isEmpty()))) {
        QStringList lines{bold(_("pdf_bank_details") + u':')};
        if (profile->bank_name && !profile->bank_name->isEmpty())
            lines << esc(profile->bank_name);
        if (profile->bank_iban && !profile->bank_iban->isEmpty())
            lines << QStringLiteral("IBAN: ") + esc(profile->bank_iban);
        if (profile->bank_bic && !profile->bank_bic->isEmpty())
            lines << QStringLiteral("BIC: ") + esc(profile->bank_bic);
        doc.add(Paragraph{lines.join(kBr), st.at(QStringLiteral("normal"))});
        doc.add(Spacer{cm(0.3)});
    }
    // The note names the gross amount, the due date and the invoice number through the
    // translation's placeholders.
    doc.add(Paragraph{_("pdf_payment_note", {{"amount", _format_currency(d.gross)},
                                             {"due", _format_date(invoice.due_date)},
                                             {"number", _esc(invoice.invoice_number)}}),
                      st.at(QStringLiteral("normal"))});
    if (invoice.notes && !invoice.notes->isEmpty()) {
        doc.add(Spacer{cm(0.3)});
        doc.add(Paragraph{esc(invoice.notes), st.at(QStringLiteral("small"))});
    }
    QStringList footer;
    if (profile) {
        // Empty fields are dropped later by join_present() in closing_block().
        footer = {_esc(profile->name), esc(profile->email), esc(profile->phone)};
        if (profile->tax_id && !profile->tax_id->isEmpty())
            footer << _("pdf_vat_id") + QStringLiteral(": ") + esc(profile->tax_id);
    }
    closing_footer(doc, profile, footer, st);
    return write(doc, output_path);
}

QString generate_offer_pdf(const models::Offer& offer, qint64 profile_id, const QString& output_path)
{
    const auto st = _styles();
    const auto profile = _get_profile(profile_id);

    CommercialDoc d;
    d.is_invoice = false;
    d.title = _("pdf_offer_title");
    d.data_rows = {{QStringLiteral("pdf_offer_number"), _esc(offer.offer_number)},
                   {QStringLiteral("pdf_date"), _format_date(offer.date)},
                   {QStringLiteral("pdf_valid_until"), _format_date(offer.valid_until)}};
    d.contact = &offer.contact.get();
    d.description_header = _("pdf_col_service");
    d.items = line_items(offer.items.get());
    // The rule of the stored invoice totals, so the offer detail and its dialog show these sums.
    finance_controller::ItemMaps maps;
    for (const models::LineItem& item : d.items)
        maps.append(QVariantMap{{QStringLiteral("quantity"), item.quantity.value_or(0.0)},
                                {QStringLiteral("unit_price"), item.unit_price},
                                {QStringLiteral("tax_rate"), item.tax_rate.value_or(0.0)}});
    // The totals are computed from the items by finance_controller::calc_totals instead of being
    // read from stored amounts.
    const finance_controller::Totals totals = finance_controller::calc_totals(maps);
    d.net = totals.net;
    d.gross = totals.gross;
    d.tax = totals.tax;
    // The first item's rate labels the single VAT row; 19 % is used only when there are no items.
    d.label_rate = d.items.empty() ? 19.0 : d.items.front().tax_rate.value_or(0.0);
    // Unlike the invoice there is no check against a stored tax, since d.tax is computed from
    // these same items.
    d.vat_rows = _vat_rows(d.items, d.tax);

    Document doc = new_document(kInvoiceSetup);
    commercial_head(doc, d, profile, st);
    doc.add(Spacer{cm(0.5)});
    doc.add(Paragraph{_("pdf_offer_disclaimer"), st.at(QStringLiteral("small"))});
    if (offer.notes && !offer.notes->isEmpty()) {
        doc.add(Spacer{cm(0.2)});
        doc.add(Paragraph{esc(offer.notes), st.at(QStringLiteral("small"))});
    }
    QStringList footer;
    if (profile)
        footer = {_esc(profile->name), esc(profile->email), esc(profile->phone)};
    closing_footer(doc, profile, footer, st);
    return write(doc, output_path);
}

// ---------------------------------------------------------------------------------------------
// Setlist

QString generate_setlist_pdf(const models::Setlist& setlist, qint64 profile_id, const QString& output_path)
{
    const auto st = _styles();
    const auto profile = _get_profile(profile_id);
    const Logo logo = document_logo(kSetlistSetup);

    QString gig_line;
    // The gig line joins the valid date, place and city with wide dots, and stays empty without a
    // gig.
    if (const std::optional<models::Gig>& gig = setlist.gig.get())
        gig_line = join_present({gig->date.isValid() ? _format_date(gig->date) : QString(), esc(gig->location_name),
                                 esc(gig->location_city)},
                                kWideDot);
    QString title = bold(_esc(setlist.name));
    if (!gig_line.isEmpty())
        title += kBr + QStringLiteral("<font size=\"10\" color=\"#3949ab\">") + gig_line + QStringLiteral("</font>");
    Style side = st.at(QStringLiteral("normal"));
    side.size = 10;
    side.leading = 14;
    side.color = COL_GREY;
    side.align = Qt::AlignRight;
    const Flow title_cell = text(title, st.at(QStringLiteral("h1")));
    // Without a profile the first line is empty, so today's date still stands on the second line.
    const Flow side_cell =
        text((profile ? _esc(profile->name) : QString()) + kBr + _format_date(platform::clock::today()), side);

    Document doc = new_document(kSetlistSetup);
    if (logo.image && logo.left) {
        // 1.7 + 10.3 + 4.0 = 16 cm. Only the logo cell is centred vertically and loses its left
        // padding, so the logo sits on the margin.
        Table header({cm(1.7), cm(10.3), cm(4.0)});
        header.add_row({Flow{*logo.image}, title_cell, side_cell});
        header.valign({}, VAlign::Top).valign({0, 0, 0, 0}, VAlign::Middle).padding_left({0, 0, 0, 0}, 0);
        doc.add(std::move(header));
    } else if (logo.image) {
        Table header({cm(10.3), cm(4.0), cm(1.7)});
        header.add_row({title_cell, side_cell, Flow{*logo.image}});
        // Here the logo is column 2, so the middle alignment and zero right padding apply to that
        // cell.
        header.valign({}, VAlign::Top).valign({2, 0, 2, 0}, VAlign::Middle).padding_right({2, 0, 2, 0}, 0);
        doc.add(std::move(header));
    } else {
        Table header({cm(12.0), cm(4.0)});
        header.add_row({title_cell, side_cell});
        header.valign({}, VAlign::Top);
        doc.add(std::move(header));
    }
    // A 2 pt dark rule with 1 pt above and 10 pt below.
    doc.add(Rule{2, COL_DARK, 1, 10});

    const auto stats = setlist_controller::setlist_stats(setlist);
    QStringList parts{_("pdf_stat_tracks", {{"n", bold(QString::number(stats.count))}})};
    // The average BPM and the total duration are shown only when the stats have them.
    if (stats.avg_bpm)
        parts << QStringLiteral("Ø ") + bold(platform::shortest_float_text(*stats.avg_bpm)) + QStringLiteral(" BPM");
    if (stats.total_dur)
        parts << _("pdf_total_duration") + QStringLiteral(": ") +
                     bold(setlist_controller::format_duration(stats.total_dur));
    doc.add(Paragraph{parts.join(kWideDot), st.at(QStringLiteral("small"))});
    doc.add(Spacer{cm(0.5)});

    const Style& hdr = st.at(QStringLiteral("hdr"));
    const Style& hdr_r = st.at(QStringLiteral("hdr_r"));
    const Style& normal = st.at(QStringLiteral("normal"));
    const Style& small = st.at(QStringLiteral("small"));
    const Style number = unbroken(normal);
    const Style right = unbroken(st.at(QStringLiteral("right")));
    Table tracks = headed_table({cm(1.0), cm(6.0), cm(4.0), cm(1.5), cm(1.5), cm(1.5), cm(1.5)},
                                {{QStringLiteral("#"), hdr},
                                 {_("pdf_col_track_title"), hdr},
                                 {_("pdf_col_artist"), hdr},
                                 {_("pdf_col_genre"), hdr},
                                 {QStringLiteral("BPM"), hdr_r},
                                 {_("pdf_col_key"), hdr},
                                 {_("pdf_col_duration"), hdr_r}});
    // Only entries whose track is loaded are listed, sorted stably by position. The row number is
    // the stored position + 1, so gaps in positions show as gaps in the numbers.
    std::vector<const models::SetlistTrack*> entries;
    for (const models::SetlistTrack& entry : setlist.tracks.get())
        if (entry.track.is_loaded())
            entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](auto a, auto b) { return a->position < b->position; });
    // entries and the setlist it points into must stay alive until write() has laid out the rows,
    // which it does before this function returns.
    tracks.add_rows(int(entries.size()), [&entries, normal, small, number, right](int i) {
        auto or_dash = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? _esc(*v) : kDash; };
        const models::SetlistTrack* entry = entries[std::size_t(i)];
        const models::Track& t = entry->track.get();
        // A BPM that is absent, zero or not finite prints as the en dash; any other is rounded to
        // a whole number.
        const bool has_bpm = t.bpm && *t.bpm != 0 && std::isfinite(*t.bpm);
        return std::vector<Flow>{text(QString::number(entry->position + 1), number),
                                 text(t.title.isEmpty() ? kDash : _esc(t.title), normal),
                                 text(or_dash(t.artist), normal),
                                 text(or_dash(t.genre), small),
                                 text(has_bpm ? QString::number(std::nearbyint(*t.bpm), 'f', 0) : kDash, right),
                                 text(or_dash(t.key), normal),
                                 text(setlist_controller::format_duration(t.duration_sec), right)};
    });
    style_list_table(tracks, VAlign::Middle).line_below({0, -1, -1, -1}, 0.5, COL_GREY);
    // The title column gives room first, then the artist column, each down to 2 cm.
    tracks.fit_words({{1, kNarrowestText}, {2, kNarrowestText}});
    doc.add(std::move(tracks));

    if (setlist.notes && !setlist.notes->isEmpty()) {
        doc.add(Spacer{cm(0.5)});
        doc.add(Paragraph{QStringLiteral("<i>") + esc(setlist.notes) + QStringLiteral("</i>"), small});
    }
    QStringList footer;
    if (profile)
        footer = {_esc(profile->name), esc(profile->email)};
    closing_footer(doc, profile, footer, st);
    return write(doc, output_path);
}

// ---------------------------------------------------------------------------------------------
// Contract

namespace {

using contract_text::LineKind;
using contract_text::SignatureBlock;

/// Widths for columns whose texts need `natural` points each: what is left of `width` is shared
/// out evenly, so that the columns stand apart as the halves of a line typed in two columns do;
/// columns too wide together share the width in proportion.
std::vector<double> column_widths(std::vector<double> natural, double width)
{
    // Adds a 0.5 cm gap to every column but the last, then shares out the rest of width evenly or
    // scales all columns down. For example, natural {100, 80} in 400 pt becomes {114.2, 80}, a
    // total of 194.2; each column gets 102.9 more, giving {217.1, 182.9}.
    const double gap = cm(0.5);
    for (std::size_t c = 0; c + 1 < natural.size(); ++c)
        natural[c] += gap;
    double total = 0;
    for (double w : natural)
        total += w;
    for (double& w : natural)
        w = total <= width ? w + (width - total) / double(natural.size()) : w * width / total;
    return natural;
}

/// The elements of one line of a contract's text (white space at its end already removed), set as
/// its kind says.
Flow contract_line(const QString& line, LineKind kind, const std::map<QString, Style>& st, const Style& line_style)
{
    // Gaps become a 0.25 cm spacer, headings use h2, and sections become bold text with a small
    // gap above; plain text falls through to line_style, which keeps inner blanks.
    switch (kind) {
    case LineKind::Gap:
        return {Spacer{cm(0.25)}};
    case LineKind::Heading:
        return {Paragraph{_esc(line), st.at(QStringLiteral("h2"))}};
    case LineKind::Section:
        return {Spacer{cm(0.15)}, Paragraph{bold(_esc(line)), st.at(QStringLiteral("bold"))}};
    case LineKind::Text:
        break;
    }
    return {Paragraph{_esc(line), line_style}};
}

/// The signature block's elements, in the columns its fill-in lines are typed in: lines with text
/// right of their first column form a table of those columns, each run of such lines one row
/// whose cells hold a column's lines one under the other. So a name, and the company under it,
/// stand exactly under the line they sign, whatever room the names before them take or a long
/// name wrapped. A line in the first column alone is a line of text, never a heading.
Flow signature_flow(const QStringList& lines, const SignatureBlock& block, const Style& line_style, double width)
{
    // block.cells holds one optional row per line of the block, indexed from block.lines.first; a
    // row holds one piece per column.
    const std::size_t columns = block.columns.size();
    std::vector<double> natural(columns, 0.0);
    for (qsizetype i = block.lines.first; i <= block.lines.last; ++i) {
        // Only lines that contract_text::is_fill_in() accepts set the widths, each piece at its
        // unbroken width plus a point.
        const auto& row = block.cells[std::size_t(i - block.lines.first)];
        // The lines to sign on give the columns their widths; they cannot break, while a name
        // longer than its line wraps between its words.
        if (row && contract_text::is_fill_in(lines[i]))
            for (std::size_t c = 0; c < columns; ++c)
                natural[c] = std::max(natural[c], text_width(Paragraph{_esc((*row)[c]), line_style}) + 1);
    }
    const std::vector<double> widths = column_widths(natural, width);
    Flow flow;
    std::vector<Flow> cells(columns);
    // Turns the rows collected so far into one table without padding. All columns are filled
    // together, so an empty first column means nothing was collected and no table is made.
    auto end_table = [&] {
        if (cells.front().empty())
            return;
        Table table(widths);
        table.add_row(std::move(cells));
        table.padding_left({}, 0).padding_right({}, 0).padding_top({}, 0).padding_bottom({}, 0);
        // A run of names taller than what a page has left runs on over the next, line by line.
        table.valign({}, VAlign::Top).split_rows_like_text();
        flow.push_back(std::move(table));
        // Clears the columns so the next run of column lines starts a new table.
        cells.assign(columns, Flow{});
    };
    for (qsizetype i = block.lines.first; i <= block.lines.last; ++i) {
        const auto& row = block.cells[std::size_t(i - block.lines.first)];
        // A line without columns ends the current table: an empty line becomes a gap, any other a
        // paragraph across the full width.
        if (!row) {
            end_table();
            if (lines[i].isEmpty())
                flow.push_back(Spacer{cm(0.25)});
            else
                flow.push_back(Paragraph{_esc(lines[i]), line_style});
            continue;
        }
        // An empty piece keeps its line's height, so the lines below it stay on their lines.
        for (std::size_t c = 0; c < columns; ++c)
            cells[c].push_back((*row)[c].isEmpty() ? Element(Spacer{line_style.leading})
                                                   : Element(Paragraph{_esc((*row)[c]), line_style}));
    }
    end_table();
    return flow;
}

} // namespace

QString generate_contract_pdf(const models::Contract& contract, qint64 profile_id, const QString& output_path)
{
    const auto st = _styles();
    const auto profile = _get_profile(profile_id);
    const Logo logo = document_logo(kContractSetup);
    const Style& small = st.at(QStringLiteral("small"));

    // The sender's name, address and city on one line, separated by dots, only with a profile.
    QString sender;
    if (profile)
        sender = join_present(
            {_esc(profile->name), esc(profile->address), _esc(city_line(profile->postal_code, profile->city))}, kDot);

    Document doc = new_document(kContractSetup);
    if (logo.image && logo.left) {
        Table header({cm(1.7), cm(13.3)});
        header.add_row({Flow{*logo.image}, text(sender, small)});
        header.valign({}, VAlign::Top).padding_left({0, 0, 0, 0}, 0);
        doc.add(std::move(header));
        doc.add(Spacer{cm(0.4)});
    } else if (logo.image) {
        Table header({cm(13.3), cm(1.7)});
        header.add_row({text(sender, small), Flow{*logo.image}});
        // This zeroes the left padding of both cells, so the sender text starts on the margin as
        // the logo-left header does.
        header.valign({}, VAlign::Top).padding_left({}, 0);
        doc.add(std::move(header));
        doc.add(Spacer{cm(0.4)});
    } else if (!sender.isEmpty()) {
        doc.add(Paragraph{sender, small});
        doc.add(Spacer{cm(0.4)});
    }

    // Blanks inside a line are the author's layout (the two names of the signature line stand
    // apart), so they are kept; leading blanks still do not indent.
    Style line_style = st.at(QStringLiteral("normal"));
    line_style.keep_blanks = true;
    // Trailing white space is chopped from each line (a "\r" of Windows line ends included), so
    // the kinds and fill-in tests see lines without it.
    QStringList lines = contract.content.value_or(QString()).split(u'\n');
    for (QString& line : lines)
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    // The signatures with their labels and the names under them stand on one page.
    const SignatureBlock block = contract_text::signature_block(lines);
    const std::vector<LineKind> kinds = contract_text::line_kinds(lines);
    // kinds is indexed like lines. When the loop reaches the signature block, the whole block is
    // added as one KeepTogether and the index jumps to its last line, so the loop's increment
    // continues after it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == block.lines.first) {
            // The frame width is the width the signature columns share out in column_widths().
            doc.add(KeepTogether{signature_flow(lines, block, line_style, doc.frame_width())});
            i = block.lines.last;
            continue;
        }
        for (Element& element : contract_line(lines[i], kinds[std::size_t(i)], st, line_style))
            doc.add(std::move(element));
    }
    QStringList footer;
    if (profile)
        footer = {_esc(profile->name), esc(profile->email), esc(profile->phone)};
    // The footer never stands alone on the last page: the signature block goes with it.
    doc.add_closing(closing_block(profile, footer, st));
    return write(doc, output_path);
}

// ---------------------------------------------------------------------------------------------
// Tech rider

QString generate_rider_pdf(const models::Gig& gig, const QVariantList& items, const QString& output_path)
{
    // The rider has no profile, so it has no footer or closing block.
    const auto st = _styles();
    const Logo logo = document_logo(kRiderSetup);
    const Paragraph title{_("pdf_rider_title"), st.at(QStringLiteral("h1"))};

    Document doc = new_document(kRiderSetup);
    if (logo.image && logo.left) {
        Table header({cm(1.7), cm(14.3)});
        header.add_row({Flow{*logo.image}, Flow{title}});
        header.valign({}, VAlign::Middle).padding_left({0, 0, 0, 0}, 0);
        doc.add(std::move(header));
    } else if (logo.image) {
        Table header({cm(14.3), cm(1.7)});
        header.add_row({Flow{title}, Flow{*logo.image}});
        header.valign({}, VAlign::Middle).padding_left({}, 0);
        doc.add(std::move(header));
    } else {
        doc.add(title);
    }
    doc.add(Spacer{cm(0.3)});
    // The gig title in bold (an en dash when empty), then a wide dot and the date when it is
    // valid.
    doc.add(Paragraph{bold(gig.title.isEmpty() ? kDash : _esc(gig.title)) + kWideDot +
                          (gig.date.isValid() ? _format_date(gig.date) : QString()),
                      st.at(QStringLiteral("bold"))});
    const QString place = join_present({esc(gig.location_name), esc(gig.location_city)}, QStringLiteral(", "));
    if (!place.isEmpty())
        doc.add(Paragraph{place, st.at(QStringLiteral("normal"))});
    doc.add(Spacer{cm(0.5)});
    doc.add(Rule{1, COL_DARK});
    doc.add(Spacer{cm(0.3)});

    const Style& hdr = st.at(QStringLiteral("hdr"));
    const Style& normal = st.at(QStringLiteral("normal"));
    // The check column has a fixed 1.2 cm; the requirement column gives room to words in
    // fit_words().
    Table checklist = headed_table({cm(1.2), cm(14.3)}, {{QStringLiteral("✓"), hdr}, {_("pdf_col_requirement"), hdr}});
    checklist.add_rows(int(items.size()), [&items, normal](int i) {
        // Each item is a map with "checked" (read as bool) and "text"; items is captured by
        // reference and read during write().
        const QVariantMap item = items[i].toMap();
        return std::vector<Flow>{
            text(item.value(QStringLiteral("checked")).toBool() ? QStringLiteral("☑") : QStringLiteral("☐"), normal),
            text(_esc(item.value(QStringLiteral("text")).toString()), normal)};
    });
    // Unlike the other list tables, every cell gets a grid, and the stripes are a pale grey
    // instead of COL_LIGHT; the heading row is repeated only through repeat_rows, which is not set
    // here.
    checklist.background({0, 0, -1, 0}, COL_DARK)
        .row_backgrounds({0, 1, -1, -1}, {Qt::white, QColor(0xf5, 0xf5, 0xf5)})
        .grid({}, 0.5, COL_GREY)
        .valign({}, VAlign::Middle)
        .padding_top({}, 5)
        .padding_bottom({}, 5);
    checklist.fit_words({{1, kNarrowestText}});
    doc.add(std::move(checklist));
    return write(doc, output_path);
}

// ---------------------------------------------------------------------------------------------
// Activity report

namespace {

// Maps entity types to translated labels; the order here is the order of the summary line.
std::vector<std::pair<QString, QString>> activity_type_labels()
{
    return {{QStringLiteral("gig"), _("pdf_entity_gig")},
            {QStringLiteral("contact"), _("pdf_entity_contact")},
            {QStringLiteral("invoice"), _("pdf_entity_invoice")},
            {QStringLiteral("offer"), _("pdf_entity_offer")}};
}

} // namespace

QString generate_activity_pdf(const std::vector<next_action_controller::ActivityRow>& rows, qint64 profile_id,
                              const QString& output_path, const QString& subtitle)
{
    const auto st = _styles();
    const auto profile = _get_profile(profile_id);
    const Logo logo = document_logo(kActivitySetup);
    const Paragraph title{_("pdf_activity_title"), st.at(QStringLiteral("h1"))};
    const Style& small = st.at(QStringLiteral("small"));
    const Style& normal = st.at(QStringLiteral("normal"));
    const Style& hdr = st.at(QStringLiteral("hdr"));

    Document doc = new_document(kActivitySetup);
    if (logo.image && logo.left) {
        Table header({cm(1.7), cm(15.3)});
        header.add_row({Flow{*logo.image}, Flow{title}});
        header.valign({}, VAlign::Middle).padding_left({0, 0, 0, 0}, 0).padding_top({}, 0).padding_bottom({}, 0);
        doc.add(std::move(header));
    } else if (logo.image) {
        Table header({cm(15.3), cm(1.7)});
        header.add_row({Flow{title}, Flow{*logo.image}});
        header.valign({}, VAlign::Middle).padding_right({1, 0, 1, 0}, 0).padding_top({}, 0).padding_bottom({}, 0);
        doc.add(std::move(header));
    } else {
        doc.add(title);
    }

    // The period falls back to the "all" text when subtitle is empty; the entry count covers every
    // row, whatever its type.
    doc.add(Paragraph{_("pdf_period") + QStringLiteral(": ") +
                          (subtitle.isEmpty() ? _("pdf_period_all") : _esc(subtitle)) + kWideDot + _("pdf_created_on") +
                          u' ' + _format_date(platform::clock::today()) + kWideDot +
                          _("pdf_entries_count", {{"n", int(rows.size())}}),
                      small});
    const auto labels = activity_type_labels();
    if (!rows.empty()) {
        QStringList summary;
        // Only the four known types are counted, and a type with no rows is left out of the
        // summary.
        for (const auto& [kind, label] : labels) {
            const auto n =
                std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.entity_type == kind; });
            if (n > 0)
                summary << label + QStringLiteral(": ") + bold(QString::number(n));
        }
        doc.add(Paragraph{summary.join(kWideDot), small});
    }
    doc.add(Rule{2, COL_DARK, 1, 10});

    Table table = headed_table({cm(2.6), cm(1.9), cm(3.6), cm(6.0), cm(2.0)},
                               {{_("pdf_col_timestamp"), hdr},
                                {_("pdf_col_type"), hdr},
                                {_("pdf_col_reference"), hdr},
                                {_("pdf_col_done_step"), hdr},
                                {_("pdf_col_was_due"), hdr}});
    table.add_rows(int(rows.size()), [&rows, &labels, normal, small](int i) {
        const auto& row = rows[std::size_t(i)];
        // An unknown entity type prints as its escaped raw value.
        QString label = _esc(row.entity_type);
        for (const auto& [kind, text_] : labels)
            if (kind == row.entity_type)
                label = text_;
        // The completion time is shown in local time; an invalid one prints as the en dash.
        const QString when =
            row.done_at.isValid() ? row.done_at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : kDash;
        return std::vector<Flow>{text(when, normal), text(label, normal), text(_esc(row.ref), normal),
                                 text(_esc(row.text), normal), text(_format_date(row.action_date), small)};
    });
    // Top alignment keeps the first lines of rows with wrapped text level.
    style_list_table(table, VAlign::Top);
    // The done step column gives room first, then the reference column.
    table.fit_words({{3, kNarrowestText}, {2, kNarrowestText}});
    doc.add(std::move(table));
    // With no rows the table holds only its heading row, so a short note follows it.
    if (rows.empty()) {
        doc.add(Spacer{cm(0.4)});
        doc.add(Paragraph{_("pdf_no_entries"), small});
    }
    QStringList footer;
    if (profile)
        footer = {_esc(profile->name), esc(profile->email)};
    closing_footer(doc, profile, footer, st);
    return write(doc, output_path);
}

} // namespace pdf_service
