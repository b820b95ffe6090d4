/*
 * Builds the offers tab's list and detail panels, the counterpart of the invoice panels with offer
 * statuses and a valid-until column in place of amount and due date. The list reads the filtered
 * listing, turns each page of ids into rows and emits offer_selected with a freshly read offer.
 * The detail shows the header, the items with one gross total computed from them, and a row of
 * buttons. Each button runs through _change, which does nothing without a loaded offer, and a
 * successful change ends in _reload, which reads the offer again and asks the list to refresh.
 */
#include "ui/finance/offer_panels.h"

#include "config.h"
#include "controllers/finance_controller.h"
#include "i18n.h"
#include "services/pdf_service.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/finance/status_meta.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/first_read.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using i18n::_;
using models::Offer;
using models::OfferStatus;
namespace fc = finance_controller;

namespace ui::finance {
namespace {

// Copies the offer's items into a plain vector, the form _show_record and items_gross take.
std::vector<models::LineItem> line_items(const Offer& offer)
{
    const auto& items = offer.items.get();
    return {items.begin(), items.end()};
}

} // namespace

// Computes the gross from the items with calc_totals, the rule of the stored totals, so the shown
// total matches what the editor showed. The items are turned into the same field maps the dialogs
// hand back, since calc_totals takes those; a missing quantity or tax rate enters as 0.
double items_gross(const std::vector<models::LineItem>& items)
{
    fc::ItemMaps maps;
    for (const models::LineItem& item : items)
        maps.append(QVariantMap{{QStringLiteral("description"), item.description},
                                {QStringLiteral("quantity"), item.quantity.value_or(0.0)},
                                {QStringLiteral("unit_price"), item.unit_price},
                                {QStringLiteral("tax_rate"), item.tax_rate.value_or(0.0)}});
    return fc::calc_totals(maps).gross;
}

// --- OfferListPanel ----------------------------------------------------------------------------

OfferListPanel::OfferListPanel(qint64 profile_id, QWidget* parent)
    : DocumentListPanel(
          profile_id, _("fin_new_offer"), _("fin_only_due_offer_tip"),
          {{QStringLiteral("all"), _("common_all")},
           {QStringLiteral("draft"), _("fin_status_draft")},
           {QStringLiteral("sent"), _("fin_status_sent")},
           {QStringLiteral("accepted"), _("fin_status_accepted")},
           {QStringLiteral("rejected"), _("fin_status_rejected")}},
          {_("fin_col_nr"), _("fin_col_date"), _("fin_col_recipient"), _("fin_col_valid_until"), _("fin_col_status")},
          {ListColumn::Number, ListColumn::Date, ListColumn::Name, ListColumn::Date, ListColumn::Status},
          offer_status_labels(), parent)
{
    // Registers OfferPtr with Qt's meta-type system so it can be carried by the offer_selected
    // signal and by QVariant.
    qRegisterMetaType<OfferPtr>();
    // The new-offer flow runs inside guarded, so a failure in the dialog or while storing is
    // handled there rather than escaping the click handler.
    connect(new_button(), &QPushButton::clicked, this, [this] { guarded(this, [this] { _new_offer(); }); });
    // The first listing, under the "all" filter, is read either at once or when the panel is first
    // shown.
    read_now_or_when_shown(this, [this] { _set_filter(QStringLiteral("all")); });
}

// The filter is one of the keys passed to the base constructor; the controller applies it together
// with the due-only box.
fc::DocumentListing OfferListPanel::_load_listing(const QString& filter, bool due_only)
{
    return fc::get_offer_listing(_profile_id, filter, due_only);
}

namespace {

/// The list rows of a page of ids.
std::vector<RecordRow> offer_rows(const std::vector<qint64>& ids)
{
    // Rows come back in the order of `ids`; an id with no fetched offer gets a row with only its
    // id and no cells.
    return rows_in_order<RecordRow>(
        ids, fc::get_offers_by_ids(ids), [](const Offer& offer) { return offer.id; },
        [](const Offer& offer) {
            const auto [label, color] = offer_status_shown(offer.status);
            // A contact that was not loaded counts as none and shows a dash, as does an empty
            // offer number.
            const QString contact = offer.contact.is_loaded() ? offer.contact.get().name : QString();
            return RecordRow{offer.id,
                             {{offer.offer_number.isEmpty() ? _("common_dash") : offer.offer_number},
                              {date_or_dash(offer.date)},
                              {contact.isEmpty() ? _("common_dash") : contact},
                              {date_or_dash(offer.valid_until)},
                              {label, QColor(color)}}};
        },
        [](qint64 id) { return RecordRow{id, {}}; });
}

} // namespace

// The page reader is handed over as a plain function pointer, since offer_rows needs no state of
// the panel.
PagedRows<RecordRow>::Fetch OfferListPanel::_row_reader() const { return &offer_rows; }

void OfferListPanel::_announce(qint64 id)
{
    // Reads the offer anew by id so the detail gets the full stored record; an id that is no
    // longer found emits nothing.
    if (auto offer = fc::get_offer(id))
        Q_EMIT offer_selected(std::make_shared<const Offer>(std::move(*offer)));
}

void OfferListPanel::select_offer(qint64 offer_id) { _select(offer_id); }

void OfferListPanel::_new_offer()
{
    OfferDialog dialog(_profile_id, std::nullopt, this);
    // Nothing is stored when the dialog is cancelled or was accepted without a result.
    if (prompter().exec_dialog(dialog) != QDialog::Accepted || !dialog.get_result())
        return;
    const auto result = dialog.get_result();
    const auto& [data, items] = *result;
    fc::create_offer(_profile_id, data, items);
    // Re-reads the listing so the new offer shows up in the list.
    refresh();
}

// --- OfferDetailPanel --------------------------------------------------------------------------

OfferDetailPanel::OfferDetailPanel(qint64 profile_id, QWidget* parent)
    : DocumentDetailPanel(profile_id, QStringLiteral("offer"), _("fin_select_offer"), _("fin_na_ph_offer"), parent)
{
    // The items sit under a bold heading rather than in a tab, and the items box takes the
    // layout's stretch.
    auto* heading = new QLabel(_("fin_tab_items"), content());
    heading->setStyleSheet(QStringLiteral("font-weight:bold;"));
    _content_layout->addWidget(heading);
    _content_layout->addWidget(_items_box, 1);
    // The gross total label; load fills it from the items.
    _total = new QLabel(content());
    _total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _total->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:#7986cb;"));
    _content_layout->addWidget(_total);
    auto* buttons = new QHBoxLayout;
    // Each button is added to the row as it is created, so the row shows them in creation order.
    auto button = [&](const QString& text) {
        auto* b = new QPushButton(escape_ampersands(text), content());
        b->setFixedHeight(30);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
        return b;
    };
    _pdf = button(QStringLiteral("📄 PDF"));
    _accepted = button(QStringLiteral("✓ ") + _("fin_status_accepted"));
    _rejected = button(QStringLiteral("✗ ") + _("fin_status_rejected"));
    _sent = button(QStringLiteral("✉️ ") + _("fin_status_sent"));
    _edit = button(QStringLiteral("✏️ ") + _("common_edit"));
    _content_layout->addLayout(buttons);

    // Every action goes through _change; only the PDF action passes its own error title.
    connect(_pdf, &QPushButton::clicked, this, [this] { _change([this] { _write_pdf(); }, _("fin_pdf_error")); });
    connect(_accepted, &QPushButton::clicked, this, [this] { _change([this] { _set_status(OfferStatus::ACCEPTED); }); });
    connect(_rejected, &QPushButton::clicked, this, [this] { _change([this] { _set_status(OfferStatus::REJECTED); }); });
    connect(_sent, &QPushButton::clicked, this, [this] { _change([this] { _set_status(OfferStatus::SENT); }); });
    connect(_edit, &QPushButton::clicked, this, [this] { _change([this] { _edit_offer(); }); });
}

void OfferDetailPanel::_change(const std::function<void()>& action, const QString& error_title)
{
    // Without a loaded offer a click does nothing, so no action ever runs with an empty _offer.
    if (!_offer)
        return;
    // After a failed action the stored state is read and shown again under a second guard.
    if (!guarded(this, action, error_title))
        guarded(this, [this] { _reload(); });
}

void OfferDetailPanel::load(OfferPtr offer)
{
    _offer = std::move(offer);
    // A null pointer clears the panel to its empty state.
    if (!_offer) {
        _show_empty();
        return;
    }
    const Offer& o = *_offer;
    const QString contact = o.contact.is_loaded() ? o.contact.get().name : QString();
    QString line = contact.isEmpty() ? _("common_dash") : contact;
    if (o.date.isValid())
        line += QStringLiteral("  ·  ") + date_or_dash(o.date);
    // An invalid date, and a missing or invalid valid-until date, are left out of the header line.
    if (o.valid_until && o.valid_until->isValid())
        line += QStringLiteral("  ·  ") + _("fin_valid_until_word") + u' ' + date_or_dash(o.valid_until);
    // The items are copied once and used both for the display and for the gross total.
    const auto items = line_items(o);
    _show_record(o.id, o.offer_number.isEmpty() ? _("common_dash") : o.offer_number, line,
                 _("fin_status_prefix", {{"s", offer_status_shown(o.status).first}}), o.next_action,
                 o.next_action_date, items);
    // For example, one item of 2 × 50.00 at 19 % shows a total of 119.00.
    _total->setText(_("fin_total_gross", {{"v", _fmt(items_gross(items))}}));
}

void OfferDetailPanel::_reload()
{
    if (_offer) {
        // When the offer is no longer found, the old one stays on screen, but the list is still
        // asked to refresh.
        if (auto fresh = fc::get_offer(_offer->id))
            load(std::make_shared<const Offer>(std::move(*fresh)));
    }
    Q_EMIT refresh_needed();
}

void OfferDetailPanel::_save_next_action(const std::optional<QString>& text, std::optional<QDate> date)
{
    // A date is stored only together with a text; clearing the text clears the date too.
    fc::set_offer_next_action(_offer->id, text, text ? date : std::nullopt);
}

void OfferDetailPanel::_complete_next_action() { fc::complete_offer_next_action(_offer->id); }

// The accepted, rejected and sent buttons all land here with their status, followed by a reload.
void OfferDetailPanel::_set_status(OfferStatus status)
{
    fc::set_offer_status(_offer->id, status);
    _reload();
}

void OfferDetailPanel::_write_pdf()
{
    const QString name = safe_file_name(_offer->offer_number, QStringLiteral(".pdf"));
    const QString target = QDir(config::PDF_DIR()).filePath(name);
    // The lambda copies the shared pointer, so the shown offer stays alive while the PDF is
    // written in the background; the outcome is passed to _open_file.
    _open_file(write_in_background(this, target, [offer = _offer, profile = _profile_id, &target] {
        return pdf_service::generate_offer_pdf(*offer, profile, target);
    }));
}

void OfferDetailPanel::_edit_offer()
{
    // The dialog is filled from a copy of the shown snapshot, not from a fresh read of the offer.
    OfferDialog dialog(_profile_id, *_offer, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted || !dialog.get_result())
        return;
    const auto result = dialog.get_result();
    const auto& [data, items] = *result;
    // The field map and item maps go to the controller as the dialog built them, and the reload
    // shows the stored result.
    fc::update_offer(_offer->id, data, items);
    _reload();
}

} // namespace ui::finance
