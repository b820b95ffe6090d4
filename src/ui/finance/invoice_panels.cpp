/*
 * Builds the invoices tab's list and detail panels on top of the shared document panels. The list
 * panel reads a filtered listing from the finance controller, turns each page of ids into rows,
 * and on selection emits invoice_selected with a freshly read invoice in a shared pointer. The
 * detail panel shows that invoice in a header, five amount tiles and three tabs. Every button runs
 * its action through _change, which does nothing without a loaded invoice and shows the stored
 * state again after a failure. A successful change ends in _reload, which reads the invoice anew
 * and asks the list to refresh.
 */
#include "ui/finance/invoice_panels.h"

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
#include "ui/widgets/flow_layout.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using i18n::_;
using models::Invoice;
using models::InvoiceStatus;
namespace fc = finance_controller;

namespace ui::finance {
namespace {

/// The payment amounts' least width; a larger payment widens the column (see fit_digit_column).
constexpr int kPaymentAmountWidth = 110;

// Sums the payments exactly as stored, without rounding; open_amount does the rounding to cents.
double paid_sum(const Invoice& invoice)
{
    double paid = 0.0;
    for (const models::Payment& p : invoice.payments.get())
        paid += p.amount;
    return paid;
}

/// What is still open, in whole cents so that 0.1 + 0.2 against 0.30 leaves nothing.
double open_amount(const Invoice& invoice)
{
    // Gross and paid sum are each rounded to cents before subtracting, and the difference once
    // more, so float noise cannot leave a fraction of a cent open. A missing gross counts as 0.
    const double open = fc::round_cents(invoice.amount_gross.value_or(0.0)) - fc::round_cents(paid_sum(invoice));
    // An overpayment never shows as negative: with a gross of 100.00 and payments of 120.00 the
    // open amount is 0, not -20.
    return std::max(0.0, fc::round_cents(open));
}

// Copies the invoice's items into a plain vector, the form _show_record takes.
std::vector<models::LineItem> line_items(const Invoice& invoice)
{
    const auto& items = invoice.items.get();
    return {items.begin(), items.end()};
}

} // namespace

// --- InvoiceListPanel --------------------------------------------------------------------------

InvoiceListPanel::InvoiceListPanel(qint64 profile_id, QWidget* parent)
    : DocumentListPanel(profile_id, _("fin_new_invoice"), _("fin_only_due_inv_tip"),
                        {{QStringLiteral("all"), _("common_all")},
                         {QStringLiteral("draft"), _("fin_status_draft")},
                         {QStringLiteral("sent"), _("fin_status_sent")},
                         {QStringLiteral("partial"), _("fin_status_partial")},
                         {QStringLiteral("paid"), _("fin_status_paid")},
                         {QStringLiteral("overdue"), _("fin_status_overdue")}},
                        {_("fin_col_nr"), _("fin_col_date"), _("fin_col_recipient"), _("fin_col_amount"),
                         _("fin_col_due"), _("fin_col_status")},
                        {ListColumn::Number, ListColumn::Date, ListColumn::Name, ListColumn::Amount, ListColumn::Date,
                         ListColumn::Status},
                        invoice_status_labels(), parent)
{
    // Registers InvoicePtr with Qt's meta-type system, next to the Q_DECLARE_METATYPE in the
    // header, so it can be carried by the invoice_selected signal and by QVariant.
    qRegisterMetaType<InvoicePtr>();
    // The new-invoice flow runs inside guarded, so a failure in the dialog or while storing is
    // handled there rather than escaping the click handler.
    connect(new_button(), &QPushButton::clicked, this, [this] { guarded(this, [this] { _new_invoice(); }); });
    // The first listing, under the "all" filter, is read either at once or when the panel is first
    // shown, as read_now_or_when_shown decides.
    read_now_or_when_shown(this, [this] { _set_filter(QStringLiteral("all")); });
}

// The filter is one of the keys passed to the base constructor ("all", "draft", …); the controller
// applies it together with the due-only box.
fc::DocumentListing InvoiceListPanel::_load_listing(const QString& filter, bool due_only)
{
    return fc::get_invoice_listing(_profile_id, filter, due_only);
}

namespace {

/// The list rows of a page of ids.
std::vector<RecordRow> invoice_rows(const std::vector<qint64>& ids)
{
    // Amount cells are right-aligned so that their digits line up.
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // Rows come back in the order of `ids`, matched by each invoice's id; the last lambda builds
    // the row for an id with no fetched invoice, which carries only its id and no cells.
    return rows_in_order<RecordRow>(
        ids, fc::get_invoices_by_ids(ids), [](const Invoice& inv) { return inv.id; },
        [&](const Invoice& inv) {
            // Status label and colour come from the status meta; the colour tints only the status
            // cell.
            const auto [label, color] = invoice_status_shown(inv.status);
            // A contact that was not loaded counts as none and shows a dash, as does an empty
            // invoice number.
            const QString contact = inv.contact.is_loaded() ? inv.contact.get().name : QString();
            return RecordRow{inv.id,
                             {{inv.invoice_number.isEmpty() ? _("common_dash") : inv.invoice_number},
                              {date_or_dash(inv.date)},
                              {contact.isEmpty() ? _("common_dash") : contact},
                              {_fmt(inv.amount_gross), {}, right},
                              {date_or_dash(inv.due_date)},
                              {label, QColor(color)}}};
        },
        [](qint64 id) { return RecordRow{id, {}}; });
}

} // namespace

// The page reader is handed over as a plain function pointer, since invoice_rows needs no state of
// the panel.
PagedRows<RecordRow>::Fetch InvoiceListPanel::_row_reader() const { return &invoice_rows; }

// Reads the invoice anew by id rather than using the list row, so the detail gets the full stored
// record; an id that is no longer found emits nothing.
void InvoiceListPanel::_announce(qint64 id)
{
    if (auto invoice = fc::get_invoice(id))
        Q_EMIT invoice_selected(std::make_shared<const Invoice>(std::move(*invoice)));
}

void InvoiceListPanel::select_invoice(qint64 invoice_id) { _select(invoice_id); }

void InvoiceListPanel::_new_invoice()
{
    InvoiceDialog dialog(_profile_id, std::nullopt, this);
    // Nothing is stored when the dialog is cancelled or was accepted without a result.
    if (prompter().exec_dialog(dialog) != QDialog::Accepted || !dialog.get_result())
        return;
    const auto result = dialog.get_result();
    const auto& [data, items] = *result;
    // The field map and item maps go to the controller as the dialog built them; the dialog itself
    // stores nothing.
    fc::create_invoice(_profile_id, data, items);
    // Re-reads the listing so the new invoice shows up in the list.
    refresh();
}

// --- InvoiceDetailPanel ------------------------------------------------------------------------

InvoiceDetailPanel::InvoiceDetailPanel(qint64 profile_id, QWidget* parent)
    : DocumentDetailPanel(profile_id, QStringLiteral("invoice"), _("fin_select_invoice"), _("fin_na_ph_invoice"), parent)
{
    // The tiles share a row while it is wide enough and take a second one in a narrow panel,
    // which leaves the list beside it room for its columns.
    auto* tiles = new FlowLayout(nullptr, 8);
    tiles->set_fill_rows(true);
    struct TileLook {
        const char* key;
        const char* background;
        const char* value;
        const char* title;
    };
    // Five tiles in a fixed order: net, tax, gross, paid, open. load addresses them by index 0 to
    // 4, so reordering here changes which value lands in which tile. The gross tile is dark with
    // light text so it stands out.
    const TileLook looks[] = {{"fin_tile_net", "#e8eaf6", "#212121", "#666"},
                              {"fin_tile_tax", "#e8eaf6", "#212121", "#666"},
                              {"fin_tile_gross", "#1a237e", "white", "rgba(255,255,255,0.7)"},
                              {"fin_tile_paid", "#e8f5e9", "#212121", "#666"},
                              {"fin_tile_open", "#fff3e0", "#212121", "#666"}};
    for (const TileLook& look : looks) {
        // Each tile starts without a value; load sets it.
        auto* tile = new InfoTile(QString(), _(look.key), content());
        tile->set_width_floor(100);
        tile->layout()->setContentsMargins(8, 6, 8, 6);
        tile->setStyleSheet(QStringLiteral("QFrame#InfoTile { background:%1; border-radius:6px; border:none; }")
                                .arg(QLatin1String(look.background)));
        // The tiles show no icon: the icon label is looked up by its object name and hidden when
        // present.
        if (auto* icon = tile->findChild<QLabel*>(QStringLiteral("InfoTileIcon")))
            icon->hide();
        tile->set_title_color(QLatin1String(look.title));
        tile->set_value_style(13, true, QLatin1String(look.value));
        // Wrapping is off so that a long amount widens the tile instead of breaking over two
        // lines.
        tile->value_label()->setWordWrap(false);
        tiles->addWidget(tile);
        _tiles.push_back(tile);
    }
    _content_layout->addLayout(tiles);

    _tabs = new QTabWidget(content());
    // _items_box comes from the base panel and becomes the first tab.
    _tabs->addTab(_items_box, _("fin_tab_items"));

    auto* payments = new QWidget(_tabs);
    auto* pay_layout = new QVBoxLayout(payments);
    pay_layout->setContentsMargins(0, 8, 0, 0);
    _add_payment = new QPushButton(_("fin_add_payment"), payments);
    auto* pay_row = new QHBoxLayout;
    pay_row->addWidget(_add_payment);
    pay_row->addStretch();
    pay_layout->addLayout(pay_row);
    // Four columns per payment; load fills one row for each payment of the invoice.
    _payments_model = new RecordTableModel(
        {_("fin_col_date"), _("fin_col_amount_eur"), _("fin_col_pay_method"), _("fin_col_note")}, this);
    _payments_view = new QTableView(payments);
    _payments_view->setModel(_payments_model);
    // The amount column starts at kPaymentAmountWidth; load widens it when a payment needs more
    // room.
    setup_record_table(_payments_view, {90, kPaymentAmountWidth, 120, -1}, 3, 28);
    pay_layout->addWidget(_payments_view);
    _tabs->addTab(payments, _("fin_tab_payments"));

    auto* actions = new QWidget(_tabs);
    auto* act_layout = new QVBoxLayout(actions);
    act_layout->setContentsMargins(8, 12, 8, 8);
    act_layout->setSpacing(6);
    act_layout->setAlignment(Qt::AlignTop);
    auto button = [&](const QString& text) {
        // escape_ampersands keeps an "&" in a translated text from being taken as a shortcut
        // marker by the button.
        auto* b = new QPushButton(escape_ampersands(text), actions);
        b->setFixedHeight(32);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    _pdf = button(_("fin_act_pdf_save"));
    _sent = button(_("fin_act_mark_sent"));
    _paid = button(_("fin_act_mark_paid"));
    _dunning = button(_("fin_act_dunning"));
    for (QPushButton* b : {_pdf, _sent, _paid, _dunning})
        act_layout->addWidget(b);
    auto* line = new QFrame(actions);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    act_layout->addWidget(line);
    auto* edit_row = new QHBoxLayout;
    _edit = new QPushButton(QStringLiteral("✏️  ") + _("common_edit"), actions);
    _delete = danger_button(QStringLiteral("🗑  ") + _("common_delete"), actions);
    edit_row->addWidget(_edit);
    edit_row->addWidget(_delete);
    edit_row->addStretch();
    act_layout->addLayout(edit_row);
    _tabs->addTab(actions, _("fin_tab_actions"));
    _content_layout->addWidget(_tabs, 1);

    // Every action goes through _change; only the PDF action passes its own error title.
    connect(_add_payment, &QPushButton::clicked, this, [this] { _change([this] { _add_payment_flow(); }); });
    connect(_sent, &QPushButton::clicked, this, [this] { _change([this] { _mark_sent(); }); });
    connect(_paid, &QPushButton::clicked, this, [this] { _change([this] { _mark_paid(); }); });
    connect(_dunning, &QPushButton::clicked, this, [this] { _change([this] { _create_dunning(); }); });
    connect(_pdf, &QPushButton::clicked, this, [this] { _change([this] { _write_pdf(); }, _("fin_pdf_error")); });
    connect(_edit, &QPushButton::clicked, this, [this] { _change([this] { _edit_invoice(); }); });
    connect(_delete, &QPushButton::clicked, this, [this] { _change([this] { _delete_invoice(); }); });
}

void InvoiceDetailPanel::_change(const std::function<void()>& action, const QString& error_title)
{
    // Without a loaded invoice a click does nothing, so no action ever runs with an empty
    // _invoice.
    if (!_invoice)
        return;
    // After a failed action the stored state is read and shown again under a second guard, so the
    // panel and list do not keep showing a half-applied change; a failing reload is handled by
    // guarded as well.
    if (!guarded(this, action, error_title))
        guarded(this, [this] { _reload(); });
}

void InvoiceDetailPanel::load(InvoicePtr invoice)
{
    _invoice = std::move(invoice);
    // A null pointer clears the panel to its empty state.
    if (!_invoice) {
        _show_empty();
        return;
    }
    const Invoice& inv = *_invoice;
    QString contact = inv.contact.is_loaded() ? inv.contact.get().name : QString();
    QString line = contact.isEmpty() ? _("common_dash") : contact;
    // An invalid date, and a missing or invalid due date, are left out of the header line instead
    // of showing as dashes.
    if (inv.date.isValid())
        line += QStringLiteral("  ·  ") + date_or_dash(inv.date);
    if (inv.due_date && inv.due_date->isValid())
        line += QStringLiteral("  ·  ") + _("fin_due_word") + u' ' + date_or_dash(inv.due_date);
    // The base panel shows the number, header line, status text, next action with its date, and
    // the items.
    _show_record(inv.id, inv.invoice_number.isEmpty() ? _("common_dash") : inv.invoice_number, line,
                 _("fin_status_prefix", {{"s", invoice_status_shown(inv.status).first}}), inv.next_action,
                 inv.next_action_date, line_items(inv));
    _tiles[0]->set_value(_fmt(inv.amount_net));
    _tiles[1]->set_value(_fmt(inv.amount_tax));
    _tiles[2]->set_value(_fmt(inv.amount_gross));
    // Paid and open are derived from the payments; net, tax and gross are the stored totals.
    _tiles[3]->set_value(_fmt(paid_sum(inv)));
    _tiles[4]->set_value(_fmt(open_amount(inv)));
    std::vector<RecordRow> rows;
    // The amounts are also collected as shown text, so fit_digit_column can size column 1 for the
    // widest of them.
    QStringList amounts;
    for (const models::Payment& p : inv.payments.get()) {
        const QString method = payment_label(p.method);
        // The formatted text is stored once and reused for the cell through amounts.back().
        amounts << _fmt(p.amount);
        rows.push_back({p.id,
                        {{date_or_dash(p.date)},
                         {amounts.back(), {}, Qt::AlignRight | Qt::AlignVCenter},
                         {method.isEmpty() ? _("common_dash") : method},
                         {p.notes.value_or(QString())}}});
    }
    _payments_model->set_rows(std::move(rows));
    // Column 1 is the amount; it never gets narrower than kPaymentAmountWidth.
    fit_digit_column(_payments_view, 1, amounts, kPaymentAmountWidth);
}

void InvoiceDetailPanel::_reload()
{
    if (_invoice) {
        // When the invoice is no longer found, the old one stays on screen, but the list is still
        // asked to refresh.
        if (auto fresh = fc::get_invoice(_invoice->id))
            load(std::make_shared<const Invoice>(std::move(*fresh)));
    }
    Q_EMIT refresh_needed();
}

void InvoiceDetailPanel::_save_next_action(const std::optional<QString>& text, std::optional<QDate> date)
{
    // A date is stored only together with a text; clearing the text clears the date too.
    fc::set_invoice_next_action(_invoice->id, text, text ? date : std::nullopt);
}

void InvoiceDetailPanel::_complete_next_action() { fc::complete_invoice_next_action(_invoice->id); }

void InvoiceDetailPanel::_add_payment_flow()
{
    // The dialog gets the open amount so that it can ask before a payment larger than that is
    // stored.
    PaymentDialog dialog(open_amount(*_invoice), this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    const QVariantMap r = dialog.get_result();
    // The keys are those PaymentDialog::get_result fills; the payment goes to the controller and
    // the reload shows it with new paid and open tiles.
    fc::add_payment(_invoice->id, r.value(QStringLiteral("amount")).toDouble(), r.value(QStringLiteral("date")).toDate(),
                    r.value(QStringLiteral("method")).toString(), r.value(QStringLiteral("notes")).toString());
    _reload();
}

void InvoiceDetailPanel::_mark_sent()
{
    // Only the status is set; the reload shows the new status in the header and the list.
    fc::set_invoice_status(_invoice->id, InvoiceStatus::SENT);
    _reload();
}

void InvoiceDetailPanel::_mark_paid()
{
    fc::set_invoice_status(_invoice->id, InvoiceStatus::PAID);
    _reload();
}

void InvoiceDetailPanel::_create_dunning()
{
    // Count what is stored now, not what the snapshot held when the row was selected.
    const auto stored = fc::get_invoice(_invoice->id);
    // With the invoice gone, the reload refreshes the list and nothing is created.
    if (!stored)
        return _reload();
    // The number of stored dunning records is the current level; the new record is number count +
    // 1.
    const int count = int(stored->dunning_records.get().size());
    // At or beyond MAX_DUNNING_LEVEL only an information is shown, and no record is created.
    if (count >= fc::MAX_DUNNING_LEVEL) {
        prompter().information(this, _("fin_dunning_title"), _("fin_dunning_max"));
        return;
    }
    fc::create_dunning(_invoice->id);
    prompter().information(this, _("fin_dunning_created_title"), _("fin_dunning_created_msg", {{"n", count + 1}}));
    _reload();
}

void InvoiceDetailPanel::_write_pdf()
{
    // The file name comes from the invoice number through safe_file_name with a ".pdf" suffix and
    // is placed in the configured PDF folder.
    const QString name = safe_file_name(_invoice->invoice_number, QStringLiteral(".pdf"));
    const QString target = QDir(config::PDF_DIR()).filePath(name);
    // The lambda copies the shared pointer, so the shown invoice stays alive while the PDF is
    // written in the background; the outcome of write_in_background is passed to _open_file.
    _open_file(write_in_background(this, target, [invoice = _invoice, profile = _profile_id, &target] {
        return pdf_service::generate_invoice_pdf(*invoice, profile, target);
    }));
}

void InvoiceDetailPanel::_edit_invoice()
{
    // The dialog is filled from a copy of the shown snapshot, not from a fresh read of the
    // invoice.
    InvoiceDialog dialog(_profile_id, *_invoice, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted || !dialog.get_result())
        return;
    const auto result = dialog.get_result();
    const auto& [data, items] = *result;
    fc::update_invoice(_invoice->id, data, items);
    _reload();
}

void InvoiceDetailPanel::_delete_invoice()
{
    // The number is kept for the question text.
    const QString number = _invoice->invoice_number;
    if (prompter().question(this, _("fin_del_invoice_title"), _("fin_del_invoice_msg", {{"nr", number}})) !=
        QMessageBox::Yes)
        return;
    fc::soft_delete_invoice(_invoice->id);
    // After deleting, the panel drops its invoice and shows the empty state itself, because
    // _reload would find nothing to show; the list is still asked to refresh.
    _invoice.reset();
    _show_empty();
    Q_EMIT refresh_needed();
}

} // namespace ui::finance
