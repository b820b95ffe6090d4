#include "ui/finance/invoice_dialog.h"

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/errors.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/input_field.h"
#include "ui/widgets/record_views.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <map>

using formatting::fmt_money;
using i18n::_;

namespace ui::finance {
namespace {

/// The least width of the contact and gig boxes, in characters.
constexpr int kChoiceLeastChars = 12;

/// The marker of a contact or gig that was deleted after the record was made.
const QString kDeletedMark = QStringLiteral("🗑  ");

const std::map<QString, const char*>& payment_keys()
{
    static const std::map<QString, const char*> keys{
        {QStringLiteral("Überweisung"), "pm_transfer"}, {QStringLiteral("Bar"), "pm_cash"},
        {QStringLiteral("PayPal"), "pm_paypal"},        {QStringLiteral("Stripe"), "pm_stripe"},
        {QStringLiteral("Klarna"), "pm_klarna"},        {QStringLiteral("Scheck"), "pm_check"}};
    return keys;
}

/// The least widths of the number columns: what the fields' own ranges need. A stored value or a
/// line total beyond them widens its column (ItemsEditor::_fit_columns).
constexpr int kQtyWidth = 70;
constexpr int kPriceWidth = 110;
constexpr int kTotalWidth = 110;

/// A number cell of a line item: quantity (thousandths, shown with at least two decimals:
/// "1,00", "0,001") or price. A value typed beyond the cell's range is refused with a message
/// instead of being dropped a keystroke at a time: the toolkit would silently keep "150000" of a
/// typed "1500000". The cell then shows again the value it had when the typing began.
NumberField* cell_spin(double min, double max, int decimals, QWidget* parent)
{
    auto* box = new NumberField(min, max, decimals, parent);
    if (decimals > 2)
        box->set_least_decimals(2);
    box->setFrame(false);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

QString contact_entry(const QString& name, const std::optional<QString>& company)
{
    QString text = name;
    if (company && !company->isEmpty())
        text += QStringLiteral("  (") + *company + u')';
    return text;
}

QString contact_entry(const models::Contact& c) { return contact_entry(c.name, c.company); }

QStringList contact_texts(const std::vector<qint64>& contact_ids)
{
    QStringList texts;
    texts.reserve(qsizetype(contact_ids.size()));
    for (const contact_controller::ContactChoice& c : contact_controller::get_contact_choices_by_ids(contact_ids))
        texts << contact_entry(c.name, c.company);
    return texts;
}

QString gig_entry(const models::Gig& g) { return dated_choice(g.title, g.date); }

} // namespace

QString payment_label(const std::optional<QString>& method)
{
    if (!method || method->isEmpty())
        return {};
    const auto it = payment_keys().find(*method);
    return it == payment_keys().end() ? *method : _(it->second);
}

QString rate_text(double rate)
{
    // Shortest form with a point ("7.5"): a rate is no amount, and the choices are fixed texts.
    QString number = QString::number(rate, 'g', 6);
    return number + QStringLiteral(" %");
}

// --- ItemsEditor -------------------------------------------------------------------------------

ItemsEditor::ItemsEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _table = new QTableWidget(0, 7, this);
    _table->setObjectName(QStringLiteral("ItemsTable"));
    _table->setHorizontalHeaderLabels({QStringLiteral("#"), _("invdlg_col_desc"), _("invdlg_col_qty"),
                                       _("invdlg_col_unit_price"), _("invdlg_col_vat"), _("invdlg_col_total"),
                                       QString()});
    auto* header = _table->horizontalHeader();
    header->setSectionResizeMode(COL_DESC, QHeaderView::Stretch);
    const std::pair<int, int> fixed[] = {{COL_POS, 32},  {COL_QTY, kQtyWidth},   {COL_UP, kPriceWidth},
                                         {COL_TAX, 80}, {COL_TOT, kTotalWidth}, {COL_DEL, 30}};
    for (const auto& [col, width] : fixed) {
        header->setSectionResizeMode(col, QHeaderView::Fixed);
        _table->setColumnWidth(col, width);
    }
    _table->verticalHeader()->setVisible(false);
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(34);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setMinimumHeight(160);
    // A total stays on its line: wrapped, its currency went below the cut-off number.
    _table->setWordWrap(false);
    // The cells are frameless: the theme's boxes around every field would draw a grid of boxes.
    _table->setStyleSheet(QStringLiteral("QTableWidget#ItemsTable QLineEdit, QTableWidget#ItemsTable QDoubleSpinBox,"
                                         " QTableWidget#ItemsTable QComboBox, QTableWidget#ItemsTable QPushButton {"
                                         " border:none; border-radius:0; background:transparent; }"
                                         // The theme's button padding leaves a 26 px button no room for its ✕.
                                         " QTableWidget#ItemsTable QPushButton { padding:0; }"));
    layout->addWidget(_table, 1);

    auto* bottom = new QHBoxLayout;
    _add = new QPushButton(QStringLiteral("＋ ") + _("invdlg_add_item"), this);
    _add->setObjectName(QStringLiteral("ItemsAdd"));
    _add->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(_add);
    bottom->addStretch();
    _net = new QLabel(_("common_dash"), this);
    _vat = new QLabel(_("common_dash"), this);
    _gross = new QLabel(_("common_dash"), this);
    _gross->setStyleSheet(QStringLiteral("font-weight:bold;"));
    for (QLabel* label : {_net, _vat, _gross})
        bottom->addSpacing(12), bottom->addWidget(label);
    layout->addLayout(bottom);
    connect(_add, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            _add_row();
            // Typing goes on in the new row: left on the button, each blank would add another row.
            desc_field(row_count() - 1)->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ItemsEditor::_add_row(const QString& desc, double qty, double unit_price, double tax_rate)
{
    const int row = _table->rowCount();
    _table->insertRow(row);
    auto* pos = new QTableWidgetItem(QString::number(row + 1));
    pos->setTextAlignment(Qt::AlignCenter);
    pos->setFlags(Qt::ItemIsEnabled);
    _table->setItem(row, COL_POS, pos);

    auto* description = new QLineEdit(desc, _table);
    description->setFrame(false);
    _table->setCellWidget(row, COL_DESC, description);
    // A stored value or a gig's fee beyond the cells' ranges shows whole and is saved as it is.
    NumberField* quantity = cell_spin(0.001, 99999.0, 3, _table);
    quantity->set_value_whole(qty);
    _table->setCellWidget(row, COL_QTY, quantity);
    NumberField* price = cell_spin(0.0, 999999.99, 2, _table);
    price->set_value_whole(unit_price);
    _table->setCellWidget(row, COL_UP, price);
    auto* tax = new ChoiceBox(_table);
    tax->setFrame(false);
    for (const double rate : {19.0, 7.0, 0.0})
        tax->addItem(rate_text(rate), rate);
    const int found = tax->findData(tax_rate);
    if (found >= 0) {
        tax->setCurrentIndex(found);
    } else if (std::isfinite(tax_rate)) {
        // A rate the choices do not hold (an older 16 %) stays selectable and selected.
        tax->addItem(rate_text(tax_rate), tax_rate);
        tax->setCurrentIndex(tax->count() - 1);
    }
    _table->setCellWidget(row, COL_TAX, tax);
    auto* total = new QTableWidgetItem(fmt_money(0.0, 2));
    total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setFlags(Qt::ItemIsEnabled);
    _table->setItem(row, COL_TOT, total);
    auto* del = new QPushButton(QStringLiteral("✕"), _table);
    del->setFlat(true);
    del->setFixedSize(26, 26);
    del->setCursor(Qt::PointingHandCursor);
    _table->setCellWidget(row, COL_DEL, del);

    const auto recalc = [this] { guarded(this, [this] { _recalc(); }); };
    connect(description, &QLineEdit::textChanged, this, recalc);
    connect(quantity, &NumberField::valueChanged, this, recalc);
    connect(price, &NumberField::valueChanged, this, recalc);
    connect(tax, &QComboBox::currentIndexChanged, this, recalc);
    connect(del, &QPushButton::clicked, this, [this, del] { guarded(this, [this, del] { _delete_row(del); }); });
    _renumber();
    _recalc();
}

QLineEdit* ItemsEditor::desc_field(int row) const { return qobject_cast<QLineEdit*>(_table->cellWidget(row, COL_DESC)); }
NumberField* ItemsEditor::qty_field(int row) const { return qobject_cast<NumberField*>(_table->cellWidget(row, COL_QTY)); }
NumberField* ItemsEditor::price_field(int row) const { return qobject_cast<NumberField*>(_table->cellWidget(row, COL_UP)); }
ChoiceBox* ItemsEditor::tax_box(int row) const { return qobject_cast<ChoiceBox*>(_table->cellWidget(row, COL_TAX)); }
QPushButton* ItemsEditor::delete_button(int row) const { return qobject_cast<QPushButton*>(_table->cellWidget(row, COL_DEL)); }

finance_controller::ItemMaps ItemsEditor::get_items() const
{
    finance_controller::ItemMaps items;
    for (int row = 0; row < _table->rowCount(); ++row) {
        items.append(QVariantMap{{QStringLiteral("description"), desc_field(row)->text()},
                                 {QStringLiteral("quantity"), qty_field(row)->value()},
                                 {QStringLiteral("unit_price"), price_field(row)->value()},
                                 {QStringLiteral("tax_rate"), tax_box(row)->currentData().toDouble()}});
    }
    return items;
}

void ItemsEditor::load_items(const std::vector<models::LineItem>& items)
{
    clear_rows();
    for (const models::LineItem& item : items)
        _add_row(item.description, item.quantity.value_or(1.0), item.unit_price, item.tax_rate.value_or(0.0));
    // Without items nothing was calculated: the sums show the dash, not a sum of nothing.
    if (items.empty())
        for (QLabel* label : {_net, _vat, _gross})
            label->setText(_("common_dash"));
}

int ItemsEditor::row_count() const { return _table->rowCount(); }

void ItemsEditor::clear_rows()
{
    while (_table->rowCount() > 0)
        _table->removeRow(_table->rowCount() - 1);
}

void ItemsEditor::_recalc()
{
    for (int row = 0; row < _table->rowCount(); ++row)
        if (QTableWidgetItem* total = _table->item(row, COL_TOT))
            total->setText(fmt_money(qty_field(row)->value() * price_field(row)->value(), 2));
    // The stored rule: net and gross each rounded to the cent, VAT their difference. Sums the
    // rule refuses (beyond its range) show the dash while typing; saving them is refused.
    std::optional<finance_controller::Totals> totals;
    try {
        totals = finance_controller::calc_totals(get_items());
    } catch (const platform::ValueError&) {
    }
    const QString dash = _("common_dash");
    _net->setText(_("invdlg_sum_net", {{"value", totals ? fmt_money(totals->net, 2) : dash}}));
    _vat->setText(_("invdlg_sum_vat", {{"value", totals ? fmt_money(totals->tax, 2) : dash}}));
    _gross->setText(_("invdlg_sum_gross", {{"value", totals ? fmt_money(totals->gross, 2) : dash}}));
    _fit_columns();
}

void ItemsEditor::_fit_columns()
{
    int qty = kQtyWidth;
    int price = kPriceWidth;
    QStringList totals;
    for (int row = 0; row < _table->rowCount(); ++row) {
        qty = std::max(qty, qty_field(row)->sizeHint().width());
        price = std::max(price, price_field(row)->sizeHint().width());
        if (const QTableWidgetItem* total = _table->item(row, COL_TOT))
            totals << total->text();
    }
    _table->setColumnWidth(COL_QTY, qty);
    _table->setColumnWidth(COL_UP, price);
    fit_digit_column(_table, COL_TOT, totals, kTotalWidth);
}

void ItemsEditor::_delete_row(QPushButton* button)
{
    for (int row = 0; row < _table->rowCount(); ++row) {
        if (_table->cellWidget(row, COL_DEL) == button) {
            _table->removeRow(row);
            break;
        }
    }
    _renumber();
    _recalc();
}

void ItemsEditor::_renumber()
{
    for (int row = 0; row < _table->rowCount(); ++row) {
        if (QTableWidgetItem* pos = _table->item(row, COL_POS))
            pos->setText(QString::number(row + 1));
        const auto name = [row](const char* field) {
            return _("common_item_field", {{"n", row + 1}, {"label", _(field)}});
        };
        if (NumberField* quantity = qty_field(row))
            quantity->set_label(name("common_field_quantity"));
        if (NumberField* price = price_field(row))
            price->set_label(name("common_field_unit_price"));
    }
}

// --- DocumentDialog ----------------------------------------------------------------------------

DocumentDialog::DocumentDialog(Kind kind, qint64 profile_id, bool editing, QWidget* parent)
    : QDialog(parent), _kind(kind), _profile_id(profile_id)
{
    keep_on_screen(this);
    const bool invoice = kind == Kind::Invoice;
    const QString title = invoice ? _(editing ? "invdlg_title_edit_invoice" : "invdlg_title_new_invoice")
                                  : _(editing ? "invdlg_title_edit_offer" : "invdlg_title_new_offer");
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(820, invoice ? 640 : 600);

    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont heading_font = heading->font();
    heading_font.setPointSize(14);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    outer->addWidget(heading);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    // In its place before its fields are made: moved there afterwards, every field of the form
    // took the window's style again, and the open lists of the contact and gig boxes laid out
    // every entry twice over.
    scroll->setWidget(body);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    _contact = new ChoiceBox(body);
    if (invoice)
        _contact->setMinimumWidth(250);
    // The boxes take the width the grid gives them and elide a long entry: sized to their
    // entries, two long names widen the form beyond the dialog. Their texts are read as shown.
    _contact_ids = contact_controller::get_contact_choice_ids(profile_id);
    set_keyed_choices(_contact, {}, _contact_ids, &contact_texts, kChoiceLeastChars);
    _gig = new ChoiceBox(body);
    std::vector<qint64> gig_ids = gig_controller::get_gig_choice_ids(profile_id);
    _gig_ids.reserve(gig_ids.size() + 1);
    _gig_ids.push_back(std::nullopt);
    _gig_ids.insert(_gig_ids.end(), gig_ids.begin(), gig_ids.end());
    set_keyed_choices(_gig, {_("invdlg_no_gig")}, std::move(gig_ids), &gig_choice_texts, kChoiceLeastChars);
    const QDate today = QDate::currentDate();
    _date = new DateField(today, body);
    _second_date = new DateField(today.addDays(invoice ? config::DEFAULT_PAYMENT_DAYS : 30), body);
    _notes = new PlainTextField(body);
    _notes->setPlaceholderText(_(invoice ? "invdlg_notes_ph_invoice" : "invdlg_notes_ph_offer"));
    _notes->setMaximumHeight(60);
    _notes->setTabChangesFocus(true);

    grid->addWidget(new QLabel(_("invdlg_contact"), body), 0, 0);
    grid->addWidget(_contact, 0, 1);
    grid->addWidget(new QLabel(_("invdlg_gig_optional"), body), 0, 2);
    grid->addWidget(_gig, 0, 3);
    grid->addWidget(new QLabel(_(invoice ? "invdlg_invoice_date" : "invdlg_date"), body), 1, 0);
    grid->addWidget(_date, 1, 1);
    grid->addWidget(new QLabel(_(invoice ? "invdlg_payment_term" : "invdlg_valid_until"), body), 1, 2);
    grid->addWidget(_second_date, 1, 3);
    grid->addWidget(new QLabel(_("invdlg_notes"), body), 2, 0);
    grid->addWidget(_notes, 2, 1, 1, 3);
    body_layout->addLayout(grid);

    auto* items_heading = new QLabel(_("invdlg_items_heading"), body);
    items_heading->setStyleSheet(QStringLiteral("font-weight:bold; margin-top:8px;"));
    body_layout->addWidget(items_heading);
    _editor = new ItemsEditor(body);
    body_layout->addWidget(_editor, 1);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(_("common_cancel"), this);
    _save = new QPushButton(QStringLiteral("💾  ") + _(invoice ? "invdlg_save_invoice" : "invdlg_save_offer"), this);
    _save->setObjectName(QStringLiteral("PrimaryButton"));
    _save->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    outer->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_save(); }); });
    _contact->setFocus(Qt::OtherFocusReason);
}

void DocumentDialog::_load_record(qint64 contact_id, const models::Contact* contact, std::optional<qint64> gig_id,
                                  const std::optional<models::Gig>* gig, const QDate& date,
                                  std::optional<QDate> second, const std::optional<QString>& notes,
                                  const std::vector<models::LineItem>& items)
{
    // The record's own contact and gig stay chosen even when they were deleted since: a plain
    // save must never move the record to another contact or drop its gig.
    auto contact_at = std::find(_contact_ids.begin(), _contact_ids.end(), contact_id);
    if (contact_at == _contact_ids.end() && contact_id != 0) {
        _contact->addItem(kDeletedMark + (contact ? contact_entry(*contact) : QStringLiteral("#%1").arg(contact_id)));
        _contact_ids.push_back(contact_id);
        contact_at = _contact_ids.end() - 1;
    }
    if (contact_at != _contact_ids.end())
        _contact->setCurrentIndex(int(contact_at - _contact_ids.begin()));
    if (gig_id) {
        auto gig_at = std::find(_gig_ids.begin(), _gig_ids.end(), gig_id);
        if (gig_at == _gig_ids.end()) {
            const bool known = gig && gig->has_value();
            _gig->addItem(kDeletedMark + (known ? gig_entry(**gig) : QStringLiteral("#%1").arg(*gig_id)));
            _gig_ids.push_back(gig_id);
            gig_at = _gig_ids.end() - 1;
        }
        _gig->setCurrentIndex(int(gig_at - _gig_ids.begin()));
    }
    if (date.isValid())
        _date->setDate(date);
    if (second)
        _second_date->setDate(*second);
    else
        _untouched_second = _second_date->date();
    _notes->setPlainText(notes.value_or(QString()));
    _editor->load_items(items);
}

void DocumentDialog::_on_save()
{
    // A date, quantity or price typed but not readable is never stored as another one.
    if (!take_typed_values(this))
        return;
    if (_editor->row_count() == 0) {
        prompter().warning(this, _("invdlg_msg_no_items_title"), _("invdlg_msg_no_items_body"));
        return;
    }
    const int contact = _contact->currentIndex();
    if (contact < 0 || contact >= int(_contact_ids.size())) {
        prompter().warning(this, _("invdlg_msg_no_contact_title"), _("invdlg_msg_no_contact_body"));
        return;
    }
    QVariantMap data;
    data[QStringLiteral("contact_id")] = _contact_ids[std::size_t(contact)];
    const int gig = _gig->currentIndex();
    const std::optional<qint64> gig_id = gig >= 0 && gig < int(_gig_ids.size()) ? _gig_ids[std::size_t(gig)] : std::nullopt;
    data[QStringLiteral("gig_id")] = gig_id ? QVariant(*gig_id) : QVariant();
    data[QStringLiteral("date")] = _date->date();
    const QString second_key = _kind == Kind::Invoice ? QStringLiteral("due_date") : QStringLiteral("valid_until");
    if (!(_untouched_second && *_untouched_second == _second_date->date()))
        data[second_key] = _second_date->date();
    const QString notes = _notes->toPlainText().trimmed();
    data[QStringLiteral("notes")] = notes.isEmpty() ? QVariant() : QVariant(notes);
    const finance_controller::ItemMaps items = _editor->get_items();
    finance_controller::calc_totals(items); // sums beyond the rule's range: its message, no save
    _result = std::make_pair(data, items);
    accept();
}

// --- InvoiceDialog -----------------------------------------------------------------------------

InvoiceDialog::InvoiceDialog(qint64 profile_id, const std::optional<models::Invoice>& invoice, QWidget* parent)
    : DocumentDialog(Kind::Invoice, profile_id, invoice.has_value(), parent)
{
    if (invoice) {
        const models::Contact* contact = invoice->contact.is_loaded() ? &invoice->contact.get() : nullptr;
        const std::optional<models::Gig>* gig = invoice->gig.is_loaded() ? &invoice->gig.get() : nullptr;
        const auto& stored = invoice->items.get();
        _load_record(invoice->contact_id, contact, invoice->gig_id, gig, invoice->date, invoice->due_date,
                     invoice->notes, std::vector<models::LineItem>(stored.begin(), stored.end()));
    } else {
        _editor->_add_row(_("invdlg_dj_gig"), 1.0, 0.0, 19.0);
    }
    // Only the user's pick fills from a gig; loading a stored invoice sets the choice silently.
    connect(_gig, &QComboBox::activated, this, [this](int index) { guarded(this, [this, index] { _on_gig_chosen(index); }); });
}

void InvoiceDialog::_on_gig_chosen(int index)
{
    if (index <= 0 || index >= int(_gig_ids.size()) || !_gig_ids[std::size_t(index)])
        return;
    const qint64 gig_id = *_gig_ids[std::size_t(index)];
    const std::optional<models::Gig> gig = gig_controller::get_gig(gig_id);
    if (!gig)
        return;
    if (gig->date.isValid()) {
        // The due date keeps its distance from the invoice date (the payment term, or what the
        // user set), so a gig late in the year cannot give an invoice due before its date.
        const qint64 term = _date->date().daysTo(_second_date->date());
        _date->setDate(gig->date);
        _second_date->setDate(gig->date.addDays(term));
    }
    if (gig->contact_id) {
        const auto at = std::find(_contact_ids.begin(), _contact_ids.end(), *gig->contact_id);
        if (at != _contact_ids.end())
            _contact->setCurrentIndex(int(at - _contact_ids.begin()));
    }
    _editor->clear_rows();
    QString desc = gig->title.isEmpty() ? _("invdlg_dj_gig") : gig->title;
    if (gig->location_name && !gig->location_name->isEmpty())
        desc += QStringLiteral(" – ") + *gig->location_name;
    _editor->_add_row(desc, 1.0, gig->fee_net.value_or(0.0), gig->tax_rate.value_or(19.0));
    const double km = gig->travel_km.value_or(0.0);
    const double rate = gig->travel_rate.value_or(0.0);
    if (km != 0.0 && rate != 0.0)
        _editor->_add_row(_("invdlg_travel_costs"), 1.0, km * rate, 0.0);
}

// --- OfferDialog -------------------------------------------------------------------------------

OfferDialog::OfferDialog(qint64 profile_id, const std::optional<models::Offer>& offer, QWidget* parent)
    : DocumentDialog(Kind::Offer, profile_id, offer.has_value(), parent)
{
    _editor->_add_row(_("invdlg_dj_gig"), 1.0, 0.0, 19.0);
    if (offer) {
        const models::Contact* contact = offer->contact.is_loaded() ? &offer->contact.get() : nullptr;
        const std::optional<models::Gig>* gig = offer->gig.is_loaded() ? &offer->gig.get() : nullptr;
        const auto& stored = offer->items.get();
        _load_record(offer->contact_id, contact, offer->gig_id, gig, offer->date, offer->valid_until, offer->notes,
                     std::vector<models::LineItem>(stored.begin(), stored.end()));
    }
}

// --- PaymentDialog -----------------------------------------------------------------------------

const QStringList& PaymentDialog::METHODS()
{
    static const QStringList methods{QStringLiteral("Überweisung"), QStringLiteral("Bar"),   QStringLiteral("PayPal"),
                                     QStringLiteral("Stripe"),      QStringLiteral("Klarna"), QStringLiteral("Scheck")};
    return methods;
}

PaymentDialog::PaymentDialog(double remaining, QWidget* parent) : QDialog(parent), _remaining(remaining)
{
    keep_on_screen(this);
    setWindowTitle(_("invdlg_payment_title"));
    setModal(true);
    setFixedWidth(380);
    auto* form = new QFormLayout(this);
    form->setVerticalSpacing(10);
    _amount = new NumberField(0.01, 99999.99, 2, this);
    _amount->set_label(_("common_field_payment"));
    // The preset lies inside the range: at least a cent, at most the field's top.
    const double preset = std::isfinite(remaining) ? std::clamp(finance_controller::round_cents(remaining), 0.01, 99999.99) : 0.01;
    _amount->setValue(preset);
    form->addRow(_("invdlg_amount"), _amount);
    _date = new DateField(QDate::currentDate(), this);
    form->addRow(_("invdlg_payment_date"), _date);
    _method = new ChoiceBox(this);
    for (const QString& method : METHODS())
        _method->addItem(payment_label(method), method);
    form->addRow(_("invdlg_payment_method"), _method);
    _note = new QLineEdit(this);
    _note->setPlaceholderText(_("invdlg_payment_notes_ph"));
    form->addRow(_("invdlg_payment_note_label"), _note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(_("common_cancel"), this);
    _save = new QPushButton(QStringLiteral("✓  ") + _("common_save"), this);
    _save->setObjectName(QStringLiteral("PrimaryButton"));
    _save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_save);
    form->addRow(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_save(); }); });
    _amount->setFocus(Qt::OtherFocusReason);
}

void PaymentDialog::_on_save()
{
    // An amount or date typed but not readable (or beyond the range) is never stored as another.
    if (!take_typed_values(this))
        return;
    // No view removes a payment, so one above the open amount (a typing slip as often as an
    // overpayment) is stored only when the user confirms it.
    const double amount = finance_controller::round_cents(_amount->value());
    const double open = std::isfinite(_remaining) ? finance_controller::round_cents(_remaining) : 0.0;
    if (std::llround(amount * 100) > std::llround(open * 100) &&
        prompter().question(this, _("invdlg_overpay_title"),
                            _("invdlg_overpay_msg", {{"amount", fmt_money(amount, 2)}, {"value", fmt_money(open, 2)}})) !=
            QMessageBox::Yes) {
        _amount->setFocus(Qt::OtherFocusReason);
        _amount->selectAll();
        return;
    }
    accept();
}

QVariantMap PaymentDialog::get_result() const
{
    return {{QStringLiteral("amount"), finance_controller::round_cents(_amount->value())},
            {QStringLiteral("date"), _date->date()},
            {QStringLiteral("method"), _method->currentData().toString()},
            {QStringLiteral("notes"), _note->text().trimmed()}};
}

} // namespace ui::finance
