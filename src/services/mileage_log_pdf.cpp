// The mileage log as PDF: a title and one table of the gigs with driven kilometres, the header
// repeated on every page, and a totals row. A plain list for the tax office, so it carries no
// logo, footer or page labels.

#include "services/export_service.h"
#include "services/mileage_log.h"
#include "services/pdf_frame.h"

#include "controllers/settings_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/csv.h"


namespace export_service {

using i18n::_;
using namespace pdf_frame;

namespace {

const QColor HEADER_BACKGROUND(0x1a, 0x23, 0x7e);
const QColor ALTERNATE_ROW(0xf5, 0xf5, 0xf5);
const QColor TOTALS_BACKGROUND(0xe8, 0xea, 0xf6);
const QColor GRID(0xe0, 0xe0, 0xe0);

Style cell_style(bool bold = false, const QColor& colour = Qt::black)
{
    Style style;
    style.size = 9;
    style.leading = 12;
    style.bold = bold;
    style.color = colour;
    return style;
}

enum Column { DATE, EVENT, PLACE, KM, RATE, COSTS };

/// The narrowest the text columns become to make room for wide numbers.
constexpr double kNarrowestText = cm(2.0);

std::vector<Flow> header_row()
{
    const Style header = cell_style(true, Qt::white);
    return {text(escape(_("exp_hdr_date")), header),
            text(escape(_("exp_pdf_event")), header),
            text(escape(_("exp_pdf_place")), header),
            text(QStringLiteral("km"), header),
            text(escape(settings_controller::get_currency() + QStringLiteral("/km")), unbroken(header)),
            text(escape(_("exp_pdf_costs")), header)};
}

std::vector<Flow> gig_row(const mileage_log::Row& row)
{
    const Style plain = cell_style();
    const QString place = (row.venue + QLatin1Char(' ') + row.city).trimmed();
    return {text(csv::date(row.date), plain),
            text(escape(row.title), plain),
            text(escape(place), plain),
            text(csv::number(row.km, 1), unbroken(plain)),
            text(csv::number(row.rate), unbroken(plain)),
            text(escape(formatting::fmt_money(row.cost, 2)), unbroken(plain))};
}

std::vector<Flow> totals_row(const std::vector<mileage_log::Row>& rows)
{
    const Style bold = cell_style(true);
    const auto sum = mileage_log::totals(rows);
    return {text(QString(), bold),
            text(QString(), bold),
            text(escape(_("exp_pdf_total")), bold),
            text(csv::number(sum.km, 1), unbroken(bold)),
            text(QString(), bold),
            text(escape(formatting::fmt_money(sum.cost, 2)), unbroken(bold))};
}

// The column widths: 17.2 cm together, as the log has always been wide, with room for
// kilometres up to 99999,9, the "EUR/km" heading and amounts up to 99.999,99 EUR (totals up to
// 999.999,99 EUR) in the number columns. A number column whose widest text needs more (a total
// of 100.000 km, say) takes it from the event column, then from the place column, whose texts
// wrap, so that no number ever breaks; no word of a heading breaks either, in either language.
Table mileage_table(const std::vector<mileage_log::Row>& rows)
{
    Table table({cm(2.2), cm(5.2), cm(3.5), cm(1.7), cm(1.8), cm(2.8)});
    table.add_row(header_row());
    table.add_rows(int(rows.size()), [&rows](int i) { return gig_row(rows[std::size_t(i)]); });
    table.add_row(totals_row(rows));

    const int gig_rows = int(rows.size());
    table.repeat_rows(1).keep_last_rows(1).background({0, 0, -1, 0}, HEADER_BACKGROUND);
    if (gig_rows > 0)
        table.row_backgrounds({0, 1, -1, gig_rows}, {Qt::white, ALTERNATE_ROW});
    table.background({0, -1, -1, -1}, TOTALS_BACKGROUND)
        .grid({}, 0.5, GRID)
        .valign({}, VAlign::Middle)
        .padding_top({}, 4)
        .padding_bottom({}, 4)
        .padding_left({}, 6)
        .padding_right({}, 6);
    table.fit_words({{EVENT, kNarrowestText}, {PLACE, kNarrowestText}});
    return table;
}

} // namespace

QString export_fahrtenbuch_pdf(qint64 profile_id, std::optional<int> year, const QString& path)
{
    const auto rows = mileage_log::rows(profile_id, year);

    Style title;
    title.size = 16;
    title.leading = 20;
    title.bold = true;
    title.space_after = 4;
    // Without a year the log spans every year, and the title names none.
    const QString heading = _("exp_pdf_title", {{"year", year ? QString::number(*year) : QString()}}).trimmed();

    Document doc(Margins{cm(2), cm(2), cm(2), cm(2)});
    doc.add(Paragraph{escape(heading), title});
    doc.add(Spacer{cm(0.3)});
    doc.add(mileage_table(rows));
    doc.write(path);
    return path;
}

} // namespace export_service
