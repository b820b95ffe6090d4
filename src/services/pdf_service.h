#pragma once

// The customer-facing documents as A4 PDF files on the page frame of pdf_frame.h: invoice,
// offer, setlist, contract, tech rider and activity report. Each generator reads the settings
// and the profile afresh, lays the whole document out, writes the file at the path the caller
// gave (making its folder; replacing the file in one step) and returns that path. Every page
// carries its label "Seite 1 von 2". Nothing is caught: an unreadable logo, a file that cannot
// be written or any other failure raises, with a message naming the file.

#include "controllers/next_action_controller.h"
#include "database/models.h"
#include "services/pdf_frame.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <map>
#include <optional>
#include <vector>

namespace pdf_service {

using pdf_frame::COL_DARK;
using pdf_frame::COL_GREY;
using pdf_frame::COL_LIGHT;

/// Writes the invoice with its stored totals. `invoice` has contact, items and gig loaded;
/// `profile_id` selects the letterhead. When the items carry more than one VAT rate, the totals
/// show one VAT row per rate with its base; those rows add up to the stored tax.
QString generate_invoice_pdf(const models::Invoice& invoice, qint64 profile_id, const QString& output_path);

/// Writes the offer with totals summed from its items (each taxed at its own rate). `offer` has
/// contact and items loaded.
QString generate_offer_pdf(const models::Offer& offer, qint64 profile_id, const QString& output_path);

/// Writes the setlist: header with gig line, statistics, the track table and the notes.
/// `setlist` has gig and entries with their tracks loaded.
QString generate_setlist_pdf(const models::Setlist& setlist, qint64 profile_id, const QString& output_path);

/// Writes the contract's content as typeset text: capital lines as headings, "§" lines bold.
QString generate_contract_pdf(const models::Contract& contract, qint64 profile_id, const QString& output_path);

/// Writes the tech rider of `gig` as a checklist; `items` are maps with "text" (text) and
/// "checked" (true or false). No profile is read.
QString generate_rider_pdf(const models::Gig& gig, const QVariantList& items, const QString& output_path);

/// Writes the report of completed next steps; `subtitle` is the period shown, empty for the
/// whole period. Completion times are printed in local time.
QString generate_activity_pdf(const std::vector<next_action_controller::ActivityRow>& rows, qint64 profile_id,
                              const QString& output_path, const QString& subtitle = {});

// The frame's pieces, shared by the documents -----------------------------------------------

/// The eleven paragraph styles by name: h1, h2, normal, small, right, bold, bold_r, hdr, hdr_r,
/// total and footer. Built afresh for every document.
std::map<QString, pdf_frame::Style> _styles();

/// The profile with that id, read in a unit of work of its own, or none.
std::optional<models::Profile> _get_profile(qint64 profile_id);

/// "left" or "right": the setting pdf_logo_align when it is exactly one of them, else `fallback`.
QString _logo_align_pref(const QString& fallback);

/// The logo as an image element of the edge `size_cm` (or the setting pdf_logo_size_mm when it
/// holds a whole number: that many millimetres, at least 8), aligned "LEFT" or "RIGHT"; none when
/// the logo is hidden or neither the custom logo nor the default one exists. Throws naming the
/// file when the chosen file cannot be read as an image.
std::optional<pdf_frame::Image> _logo_image(double size_cm, const QString& align);

/// Paragraph markup of the profile's letterhead lines (name in bold, company, address, postal
/// code and city, e-mail, phone, VAT id or else tax number), data escaped.
QString _sender_block(const models::Profile& profile);

/// Paragraph markup of a contact's address lines (company in bold, name, address, postal code
/// and city), data escaped.
QString _recipient_block(const models::Contact& contact);

/// The money form of the documents ("1.234,56 EUR"); no amount counts as 0.
QString _format_currency(std::optional<double> amount);

/// dd.mm.yyyy, or "–" without a date.
QString _format_date(const std::optional<QDate>& date);

/// The value made safe for paragraph markup ("&", "<", ">" as entities).
QString _esc(const QString& value);

/// A quantity in its shortest general form: at most six significant digits, a point only when
/// needed, an exponent from one million on ("1", "2.5", "0.25", "1e+06").
QString _format_quantity(double quantity);

/// A VAT rate as printed: rounded to a whole number, halves to the even neighbour ("8" for 7.5).
QString _format_rate(double rate);

/// One VAT row of the totals: the rate, the net base taxed at it and the tax.
struct VatRow {
    double rate = 0;
    double base = 0;
    double tax = 0;
};

/// The items' VAT by printed rate, in the order the rates first occur. The taxes are rounded to
/// cents and made to add up to `total_tax` (rounded to cents) by putting any rounding cent on the
/// largest row.
std::vector<VatRow> _vat_rows(const std::vector<models::LineItem>& items, double total_tax);

} // namespace pdf_service
