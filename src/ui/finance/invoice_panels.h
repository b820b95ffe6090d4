#pragma once

// The invoices tab: the list under its status filter and due-only box, and the detail with
// header, next action, history, amount tiles and the items, payments and actions tabs.

#include "database/models.h"
#include "ui/finance/document_panels.h"

#include <memory>
#include <vector>

class QTabWidget;

namespace ui {
class InfoTile;
}

namespace ui::finance {

using InvoicePtr = std::shared_ptr<const models::Invoice>;

class InvoiceListPanel : public DocumentListPanel {
    Q_OBJECT
public:
    explicit InvoiceListPanel(qint64 profile_id, QWidget* parent = nullptr);
    /// Selects the invoice's row (switching to "all" when it is not listed), which loads it.
    void select_invoice(qint64 invoice_id);
    /// The dialog for a new invoice; stores it and refreshes when it is accepted.
    void _new_invoice();

Q_SIGNALS:
    void invoice_selected(ui::finance::InvoicePtr invoice);

protected:
    finance_controller::DocumentListing _load_listing(const QString& filter, bool due_only) override;
    PagedRows<RecordRow>::Fetch _row_reader() const override;
    void _announce(qint64 id) override;
};

class InvoiceDetailPanel : public DocumentDetailPanel {
    Q_OBJECT
public:
    explicit InvoiceDetailPanel(qint64 profile_id, QWidget* parent = nullptr);
    /// Shows an invoice with its contact, items and payments.
    void load(ui::finance::InvoicePtr invoice);
    InvoicePtr invoice() const { return _invoice; }

    QTabWidget* tabs() const { return _tabs; }
    InfoTile* tile(int index) const { return _tiles[std::size_t(index)]; }
    QTableView* payments_view() const { return _payments_view; }
    QPushButton* add_payment_button() const { return _add_payment; }
    QPushButton* pdf_button() const { return _pdf; }
    QPushButton* sent_button() const { return _sent; }
    QPushButton* paid_button() const { return _paid; }
    QPushButton* dunning_button() const { return _dunning; }
    QPushButton* edit_button() const { return _edit; }
    QPushButton* delete_button() const { return _delete; }

    void _add_payment_flow();
    void _mark_sent();
    void _mark_paid();
    void _create_dunning();
    void _write_pdf();
    void _edit_invoice();
    void _delete_invoice();
    /// Reads the invoice anew and shows it (when found), then asks for a list refresh.
    void _reload();

protected:
    void _save_next_action(const std::optional<QString>& text, std::optional<QDate> date) override;
    void _complete_next_action() override;
    bool _has_record() const override { return bool(_invoice); }

private:
    /// Runs a change; on failure the error is shown and the stored state shown again.
    void _change(const std::function<void()>& action, const QString& error_title = {});

    InvoicePtr _invoice;
    QTabWidget* _tabs;
    std::vector<InfoTile*> _tiles;
    QTableView* _payments_view;
    RecordTableModel* _payments_model;
    QPushButton* _add_payment;
    QPushButton* _pdf;
    QPushButton* _sent;
    QPushButton* _paid;
    QPushButton* _dunning;
    QPushButton* _edit;
    QPushButton* _delete;
};

} // namespace ui::finance

Q_DECLARE_METATYPE(ui::finance::InvoicePtr)
