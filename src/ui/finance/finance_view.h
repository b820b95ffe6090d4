#pragma once

// The finance section: the dashboard, offers, invoices, offer templates and exports in five
// tabs, and the entry points through which the rest of the program opens or starts an invoice
// or an offer.

#include "database/models.h"
#include "ui/finance/status_meta.h"
#include "ui/widgets/number_field.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ui::finance {

class DashboardTab;
class InvoiceDetailPanel;
class InvoiceListPanel;
class OfferDetailPanel;
class OfferListPanel;

/// The offer-template tab: the list of templates and the editor of the selected one.
class OfferTemplateTab : public QWidget {
    Q_OBJECT
public:
    explicit OfferTemplateTab(QWidget* parent = nullptr);
    /// Reads the templates anew and selects the first.
    void _refresh();
    void _save();
    void _new();
    void _delete();

    QListWidget* list() const { return _list; }
    QLineEdit* name_field() const { return _name; }
    QPlainTextEdit* editor() const { return _editor; }
    QPushButton* new_button() const { return _new_button; }
    QPushButton* save_button() const { return _save_button; }
    QPushButton* delete_button() const { return _delete_button; }
    const std::vector<models::OfferTemplate>& templates() const { return _templates; }

private:
    void _show_selected();
    /// The template of the selected entry, none without a selection.
    const models::OfferTemplate* _selected() const;

    std::vector<models::OfferTemplate> _templates;
    QListWidget* _list;
    QLineEdit* _name;
    QPlainTextEdit* _editor;
    QPushButton* _new_button;
    QPushButton* _save_button;
    QPushButton* _delete_button;
};

/// The export tab: invoices and offers of a year, and all contacts, as CSV files.
class ExportTab : public QWidget {
    Q_OBJECT
public:
    explicit ExportTab(qint64 profile_id, QWidget* parent = nullptr);
    WholeNumberField* year_field() const { return _year; }
    QPushButton* invoices_button() const { return _invoices; }
    QPushButton* offers_button() const { return _offers; }
    QPushButton* contacts_button() const { return _contacts; }

private:
    void _export(const QString& title, const QString& proposed, const std::function<QString(const QString&)>& write);

    qint64 _profile_id;
    WholeNumberField* _year;
    QPushButton* _invoices;
    QPushButton* _offers;
    QPushButton* _contacts;
};

class FinanceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDX_DASHBOARD = 0;
    static constexpr int IDX_OFFERS = 1;
    static constexpr int IDX_INVOICES = 2;
    static constexpr int IDX_TEMPLATES = 3;
    static constexpr int IDX_EXPORT = 4;

    explicit FinanceView(qint64 profile_id, QWidget* parent = nullptr);

    /// Brings up the invoices tab and selects the invoice there.
    void open_invoice(qint64 invoice_id);
    /// Brings up the offers tab and selects the offer there.
    void open_offer(qint64 offer_id);
    /// Brings up the invoices tab and runs the new-invoice flow.
    void _new_invoice();
    /// Brings up the offers tab and runs the new-offer flow.
    void _new_offer();

    QTabWidget* tabs() const { return _tabs; }
    DashboardTab* dashboard() const { return _dashboard; }
    OfferListPanel* offer_list() const { return _offer_list; }
    OfferDetailPanel* offer_detail() const { return _offer_detail; }
    InvoiceListPanel* invoice_list() const { return _invoice_list; }
    InvoiceDetailPanel* invoice_detail() const { return _invoice_detail; }
    OfferTemplateTab* templates() const { return _templates; }
    ExportTab* exports() const { return _exports; }

    QTabWidget* _tabs;

private:
    void _on_tab_change(int index);

    qint64 _profile_id;
    DashboardTab* _dashboard;
    OfferListPanel* _offer_list;
    OfferDetailPanel* _offer_detail;
    InvoiceListPanel* _invoice_list;
    InvoiceDetailPanel* _invoice_detail;
    OfferTemplateTab* _templates;
    ExportTab* _exports;
};

} // namespace ui::finance
