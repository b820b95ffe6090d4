#pragma once

// The dialogs in which offers and invoices are entered: the line-item editor both use, the
// invoice and offer dialogs (new record or edit) and the payment dialog. They store nothing:
// each hands back a field map and the item maps, which the panel that opened it passes to the
// invoice and offer rules.

#include "controllers/finance_controller.h"
#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/number_field.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ui::finance {

/// The shown text of a stored payment method: the translated label of the six fixed methods,
/// any other text unchanged, empty for none.
QString payment_label(const std::optional<QString>& method);

/// A VAT rate as the editor offers it: "19 %", "7 %", "16 %", "7.5 %".
QString rate_text(double rate);

/// The table of line items with live sums. The sums follow the rule of the stored totals
/// (finance_controller::calc_totals), so what it shows is what is stored and printed.
class ItemsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int COL_POS = 0;
    static constexpr int COL_DESC = 1;
    static constexpr int COL_QTY = 2;
    static constexpr int COL_UP = 3;
    static constexpr int COL_TAX = 4;
    static constexpr int COL_TOT = 5;
    static constexpr int COL_DEL = 6;

    explicit ItemsEditor(QWidget* parent = nullptr);

    /// Appends a row. A rate other than 19, 7 and 0 (a stored 16 %) is kept as an extra choice
    /// of that row, so that saving the row unchanged keeps its rate.
    void _add_row(const QString& desc = {}, double qty = 1.0, double unit_price = 0.0, double tax_rate = 19.0);
    finance_controller::ItemMaps get_items() const;
    void load_items(const std::vector<models::LineItem>& items);
    int row_count() const;
    /// Removes every row (no recalculation of the sums until the next row is added).
    void clear_rows();

    QTableWidget* table() const { return _table; }
    QPushButton* add_button() const { return _add; }
    QLabel* net_label() const { return _net; }
    QLabel* vat_label() const { return _vat; }
    QLabel* gross_label() const { return _gross; }
    QLineEdit* desc_field(int row) const;
    NumberField* qty_field(int row) const;
    NumberField* price_field(int row) const;
    ChoiceBox* tax_box(int row) const;
    QPushButton* delete_button(int row) const;

    void _recalc();

private:
    void _delete_row(QPushButton* button);
    /// Numbers the rows 1..n from the top, also in the names their number cells give in messages.
    void _renumber();
    /// Widens the number columns for values and totals beyond the fields' own ranges.
    void _fit_columns();

    QTableWidget* _table;
    QPushButton* _add;
    QLabel* _net;
    QLabel* _vat;
    QLabel* _gross;
};

/// What the invoice and offer dialogs share: contact and gig choices, two dates, notes, the
/// editor and the checks before saving.
class DocumentDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Invoice, Offer };

    /// The field map and the item maps, after the dialog was accepted; nothing before.
    std::optional<std::pair<QVariantMap, finance_controller::ItemMaps>> get_result() const { return _result; }

    ItemsEditor* editor() const { return _editor; }
    ChoiceBox* contact_box() const { return _contact; }
    ChoiceBox* gig_box() const { return _gig; }
    DateField* date_field() const { return _date; }
    DateField* second_date_field() const { return _second_date; }
    QPlainTextEdit* notes_field() const { return _notes; }
    QPushButton* save_button() const { return _save; }
    QPushButton* cancel_button() const { return _cancel; }
    const std::vector<qint64>& contact_ids() const { return _contact_ids; }
    const std::vector<std::optional<qint64>>& gig_ids() const { return _gig_ids; }

protected:
    DocumentDialog(Kind kind, qint64 profile_id, bool editing, QWidget* parent);
    /// Puts the stored record's values into the fields; fills nothing from its gig.
    void _load_record(qint64 contact_id, const models::Contact* contact, std::optional<qint64> gig_id,
                      const std::optional<models::Gig>* gig, const QDate& date, std::optional<QDate> second,
                      const std::optional<QString>& notes, const std::vector<models::LineItem>& items);
    void _on_save();

    Kind _kind;
    qint64 _profile_id;
    /// The second date of a stored record that had none: not written back unless changed.
    std::optional<QDate> _untouched_second;
    std::vector<qint64> _contact_ids;
    std::vector<std::optional<qint64>> _gig_ids;
    ChoiceBox* _contact;
    ChoiceBox* _gig;
    DateField* _date;
    DateField* _second_date;
    QPlainTextEdit* _notes;
    ItemsEditor* _editor;
    QPushButton* _save;
    QPushButton* _cancel;
    std::optional<std::pair<QVariantMap, finance_controller::ItemMaps>> _result;
};

class InvoiceDialog : public DocumentDialog {
    Q_OBJECT
public:
    /// `invoice`: a stored invoice with its items (and contact and gig) for editing; none for a new one.
    explicit InvoiceDialog(qint64 profile_id, const std::optional<models::Invoice>& invoice = std::nullopt,
                           QWidget* parent = nullptr);
    /// Fills date, contact and rows from the gig of gig-choice entry `index` (the user's pick).
    void _on_gig_chosen(int index);
};

class OfferDialog : public DocumentDialog {
    Q_OBJECT
public:
    explicit OfferDialog(qint64 profile_id, const std::optional<models::Offer>& offer = std::nullopt,
                         QWidget* parent = nullptr);
};

/// Records one payment on an invoice.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    /// The stored values of the methods, in the order of the choice.
    static const QStringList& METHODS();

    explicit PaymentDialog(double remaining = 0.0, QWidget* parent = nullptr);
    /// `amount`, `date`, `method` (the stored value), `notes` (trimmed).
    QVariantMap get_result() const;

    NumberField* amount_field() const { return _amount; }
    DateField* date_field() const { return _date; }
    ChoiceBox* method_box() const { return _method; }
    QLineEdit* note_field() const { return _note; }
    QPushButton* save_button() const { return _save; }

private:
    /// Asks before storing more than the open amount; accepts otherwise.
    void _on_save();

    double _remaining;
    NumberField* _amount;
    DateField* _date;
    ChoiceBox* _method;
    QLineEdit* _note;
    QPushButton* _save;
};

} // namespace ui::finance
