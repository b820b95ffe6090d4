/*
 * Assembles the finance area as a tab widget with the dashboard, the offer and invoice
 * list-and-detail pages, the offer templates and CSV export. On each document page a selection in
 * the list loads the record into the detail, and the detail's refresh_needed reloads the list.
 * Switching to the dashboard, offers or invoices reloads that tab. The open and new calls switch
 * to the tab first and then hand over to its list. The template tab keeps the templates in a
 * vector whose order matches its list rows, and the export tab asks for a file path and then
 * writes the CSV through a background call.
 */
#include "ui/finance/finance_view.h"

#include "controllers/offer_template_controller.h"
#include "i18n.h"
#include "services/export_service.h"
#include "ui/finance/dashboard_tab.h"
#include "ui/finance/invoice_panels.h"
#include "ui/finance/offer_panels.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/input_field.h"
#include "ui/widgets/record_views.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using i18n::_;
namespace otc = offer_template_controller;

namespace ui::finance {
// --- FinanceView -------------------------------------------------------------------------------

FinanceView::FinanceView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabs = new QTabWidget(this);
    layout->addWidget(_tabs);

    // The tab pages are created without a parent; adding them into the tab widget and its pages
    // gives them one.
    _dashboard = new DashboardTab(profile_id);
    _tabs->addTab(_dashboard, QStringLiteral("📊  ") + _("fin_tab_dashboard"));
    _offer_list = new OfferListPanel(profile_id);
    _offer_detail = new OfferDetailPanel(profile_id);
    _tabs->addTab(list_detail_page(_offer_list, _offer_detail, 480, 520, _tabs), QStringLiteral("📋  ") + _("fin_tab_offers"));
    _invoice_list = new InvoiceListPanel(profile_id);
    _invoice_detail = new InvoiceDetailPanel(profile_id);
    _tabs->addTab(list_detail_page(_invoice_list, _invoice_detail, 520, 520, _tabs),
                  QStringLiteral("🧾  ") + _("fin_tab_invoices"));
    _templates = new OfferTemplateTab;
    _tabs->addTab(_templates, QStringLiteral("📝  ") + _("fin_tab_templates"));
    _exports = new ExportTab(profile_id);
    _tabs->addTab(_exports, QStringLiteral("📤  ") + _("fin_tab_export"));
    // The dashboard is made current while currentChanged is not yet connected, so building the
    // tabs reloads nothing.
    _tabs->setCurrentIndex(IDX_DASHBOARD);

    // The detail is the connection's context, so the connection ends when the detail is destroyed;
    // the shared pointer is moved into load.
    connect(_offer_list, &OfferListPanel::offer_selected, _offer_detail,
            [this](OfferPtr offer) { guarded(this, [&] { _offer_detail->load(std::move(offer)); }); });
    // A detail's save or done reloads its own list, so the list shows the changed next action.
    connect(_offer_detail, &OfferDetailPanel::refresh_needed, _offer_list,
            [this] { guarded(this, [this] { _offer_list->refresh(); }); });
    connect(_invoice_list, &InvoiceListPanel::invoice_selected, _invoice_detail,
            [this](InvoicePtr invoice) { guarded(this, [&] { _invoice_detail->load(std::move(invoice)); }); });
    connect(_invoice_detail, &InvoiceDetailPanel::refresh_needed, _invoice_list,
            [this] { guarded(this, [this] { _invoice_list->refresh(); }); });
    // Connected last, so adding tabs and choosing the first one during construction never run
    // _on_tab_change.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { guarded(this, [&] { _on_tab_change(index); }); });
}

void FinanceView::_on_tab_change(int index)
{
    // Switching to the template or export tab reloads nothing.
    if (index == IDX_DASHBOARD)
        _dashboard->_refresh();
    else if (index == IDX_OFFERS)
        _offer_list->refresh();
    else if (index == IDX_INVOICES)
        _invoice_list->refresh();
}

void FinanceView::open_invoice(qint64 invoice_id)
{
    // When the tab really changes, _on_tab_change refreshes the list before the invoice is
    // selected; when it is already current, no refresh happens here.
    _tabs->setCurrentIndex(IDX_INVOICES);
    _invoice_list->select_invoice(invoice_id);
}

void FinanceView::open_offer(qint64 offer_id)
{
    _tabs->setCurrentIndex(IDX_OFFERS);
    _offer_list->select_offer(offer_id);
}

void FinanceView::_new_invoice()
{
    _tabs->setCurrentIndex(IDX_INVOICES);
    _invoice_list->_new_invoice();
}

void FinanceView::_new_offer()
{
    _tabs->setCurrentIndex(IDX_OFFERS);
    _offer_list->_new_offer();
}

// --- OfferTemplateTab --------------------------------------------------------------------------

OfferTemplateTab::OfferTemplateTab(QWidget* parent) : QWidget(parent)
{
    // Runs before the list is first filled by _refresh at the end of the constructor.
    otc::ensure_default_template();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* splitter = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(4);
    _new_button = new QPushButton(_("fin_new_template"), left);
    _list = new QListWidget(left);
    _list->setObjectName(QStringLiteral("TemplateList"));
    _delete_button = danger_button(QStringLiteral("🗑  ") + _("common_delete"), left);
    left_layout->addWidget(_new_button);
    left_layout->addWidget(_list, 1);
    left_layout->addWidget(_delete_button);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(4);
    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(_("fin_name"), right));
    _name = new QLineEdit(right);
    name_row->addWidget(_name, 1);
    _save_button = new QPushButton(QStringLiteral("💾 ") + _("common_save"), right);
    _save_button->setObjectName(QStringLiteral("PrimaryButton"));
    name_row->addWidget(_save_button);
    right_layout->addLayout(name_row);
    _editor = new PlainTextField(right);
    use_monospace_font(_editor, 9);
    right_layout->addWidget(_editor, 1);
    auto* hint = new QLabel(QStringLiteral("{{ offer_number }}  {{ contact_name }}  {{ gig_title }}  {{ gig_date }}  "
                                           "{{ amount_net }}  {{ tax_rate }}  {{ amount_gross }}  {{ items }} "
                                           "(Loop: {% for item in items %}…{% endfor %})"),
                            right);
    // Plain text keeps the braces and percent signs of the placeholders exactly as written instead
    // of reading them as rich text.
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    set_themed_sheet(hint, QStringLiteral("color:%1; font-size:10px;"), {QStringLiteral("#666")});
    hint->setMinimumHeight(hint->fontMetrics().lineSpacing() * 2 + 4); // room for its second line
    right_layout->addWidget(hint);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({240, 760});
    layout->addWidget(splitter);

    // Showing the selection is not passed through guarded, unlike the buttons below.
    connect(_list, &QListWidget::currentRowChanged, this, [this] { _show_selected(); });
    connect(_save_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save(); }); });
    connect(_new_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _new(); }); });
    connect(_delete_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _delete(); }); });
    _refresh();
}

const models::OfferTemplate* OfferTemplateTab::_selected() const
{
    const int row = _list->currentRow();
    // There is no selection when no row is current, when the row lies outside the vector, or when
    // the current item is not selected.
    if (row < 0 || row >= int(_templates.size()) || !_list->currentItem() || !_list->currentItem()->isSelected())
        return nullptr;
    // The pointer points into _templates and is good only until _refresh replaces the vector;
    // _save and _delete use it before they refresh.
    return &_templates[std::size_t(row)];
}

void OfferTemplateTab::_refresh()
{
    _templates = otc::get_all_templates();
    {
        // Blocking the list's signals stops currentRowChanged from showing a template while the
        // list is half cleared or half filled.
        const QSignalBlocker blocker(_list);
        _list->clear();
        for (const models::OfferTemplate& t : _templates)
            _list->addItem(t.name + (t.is_default.value_or(false) ? QStringLiteral(" ★") : QString()));
    }
    if (!_templates.empty())
        _list->setCurrentRow(0);
    // Called directly as well, so the fields are updated even when setting the row emits nothing;
    // with no templates they keep their text.
    _show_selected();
}

void OfferTemplateTab::_show_selected()
{
    // With no template left, the fields keep the text they showed.
    if (const models::OfferTemplate* t = _selected()) {
        _name->setText(t->name);
        _editor->setPlainText(t->content);
    }
}

void OfferTemplateTab::_save()
{
    const models::OfferTemplate* t = _selected();
    if (!t)
        return;
    const QString name = _name->text().trimmed();
    // A name that is blank after trimming refuses the save without a message.
    if (name.isEmpty())
        return;
    otc::update_template(t->id, name, _editor->toPlainText());
    _refresh();
}

void OfferTemplateTab::_new()
{
    const auto name = prompter().get_text(this, _("fin_new_template_title"), _("fin_name"), QString());
    // A cancelled dialog gives no value; a blank name is ignored in the same way.
    if (!name || name->trimmed().isEmpty())
        return;
    // A new template starts with the default offer content under the trimmed name.
    otc::create_template(name->trimmed(), otc::DEFAULT_OFFER_TEMPLATE());
    _refresh();
}

void OfferTemplateTab::_delete()
{
    const models::OfferTemplate* t = _selected();
    if (!t)
        return;
    // Only an explicit Yes deletes; any other answer leaves the template in place.
    if (prompter().question(this, _("common_delete"), _("fin_delete_template_msg", {{"name", t->name}})) !=
        QMessageBox::Yes)
        return;
    otc::delete_template(t->id);
    _refresh();
}

// --- ExportTab ---------------------------------------------------------------------------------

ExportTab::ExportTab(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto* heading = new QLabel(_("fin_export_heading"), this);
    heading->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    layout->addWidget(heading);
    auto* year_row = new QHBoxLayout;
    year_row->addWidget(new QLabel(_("fin_year"), this));
    // Years run from 2000 to 2100, starting at the current year.
    _year = new WholeNumberField(2000, 2100, this);
    _year->setValue(QDate::currentDate().year());
    // 80 px cut the year under the theme's padding and arrows.
    _year->setFixedWidth(96);
    year_row->addWidget(_year);
    year_row->addStretch();
    layout->addLayout(year_row);
    auto button = [&](const QString& text) {
        auto* b = new QPushButton(escape_ampersands(text), this);
        b->setFixedHeight(36);
        b->setMaximumWidth(360);
        b->setCursor(Qt::PointingHandCursor);
        layout->addWidget(b);
        return b;
    };
    _invoices = button(QStringLiteral("📄  ") + _("fin_export_invoices"));
    _offers = button(QStringLiteral("📋  ") + _("fin_export_offers"));
    _contacts = button(QStringLiteral("👤  ") + _("fin_export_contacts"));
    layout->addStretch();

    connect(_invoices, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            if (!take_typed_values(_year)) // the year as typed, or nothing when it is none
                return;
            const int year = _year->value();
            _export(_("fin_export_inv_dlg"), _("fin_export_inv_file", {{"year", year}}),
                    [this, year](const QString& path) {
                        return export_service::export_invoices_csv(_profile_id, year, path);
                    });
        });
    });
    connect(_offers, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            if (!take_typed_values(_year))
                return;
            const int year = _year->value();
            _export(_("fin_export_off_dlg"), _("fin_export_off_file", {{"year", year}}),
                    [this, year](const QString& path) {
                        return export_service::export_offers_csv(_profile_id, year, path);
                    });
        });
    });
    connect(_contacts, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            // Contacts are exported without a year, so the year field is not read here.
            _export(_("fin_export_con_dlg"), _("fin_export_con_file"),
                    [this](const QString& path) { return export_service::export_contacts_csv(_profile_id, path); });
        });
    });
}

void ExportTab::_export(const QString& title, const QString& proposed,
                        const std::function<QString(const QString&)>& write)
{
    const auto path = prompter().get_save_file_name(this, title, proposed, QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog or an empty path ends the export before anything is written.
    if (!path || path->isEmpty())
        return;
    QString written;
    // A failed export shows its error and no success box.
    if (!guarded(this, [&] { written = write_in_background(this, *path, [&] { return write(*path); }); },
                 _("fin_export_title")))
        return;
    // The success box shows the path that write returned.
    prompter().information(this, _("fin_export_title"), _("fin_saved_msg", {{"p", written}}));
}

} // namespace ui::finance
