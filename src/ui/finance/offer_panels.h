#pragma once

// The offers tab: the list under its status filter and due-only box, and the detail with
// header, next action, history, the items with their gross total and the status buttons.

#include "database/models.h"
#include "ui/finance/document_panels.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui::finance {

using OfferPtr = std::shared_ptr<const models::Offer>;

/// The gross total of items, by the rule of the stored invoice totals (to the cent).
double items_gross(const std::vector<models::LineItem>& items);

class OfferListPanel : public DocumentListPanel {
    Q_OBJECT
public:
    explicit OfferListPanel(qint64 profile_id, QWidget* parent = nullptr);
    void select_offer(qint64 offer_id);
    void _new_offer();

Q_SIGNALS:
    void offer_selected(ui::finance::OfferPtr offer);

protected:
    finance_controller::DocumentListing _load_listing(const QString& filter, bool due_only) override;
    PagedRows<RecordRow>::Fetch _row_reader() const override;
    void _announce(qint64 id) override;
};

class OfferDetailPanel : public DocumentDetailPanel {
    Q_OBJECT
public:
    explicit OfferDetailPanel(qint64 profile_id, QWidget* parent = nullptr);
    void load(ui::finance::OfferPtr offer);
    OfferPtr offer() const { return _offer; }

    QLabel* total_label() const { return _total; }
    QPushButton* pdf_button() const { return _pdf; }
    QPushButton* accepted_button() const { return _accepted; }
    QPushButton* rejected_button() const { return _rejected; }
    QPushButton* sent_button() const { return _sent; }
    QPushButton* edit_button() const { return _edit; }

    void _set_status(models::OfferStatus status);
    void _write_pdf();
    void _edit_offer();
    void _reload();

protected:
    void _save_next_action(const std::optional<QString>& text, std::optional<QDate> date) override;
    void _complete_next_action() override;
    bool _has_record() const override { return bool(_offer); }

private:
    void _change(const std::function<void()>& action, const QString& error_title = {});

    OfferPtr _offer;
    QLabel* _total;
    QPushButton* _pdf;
    QPushButton* _accepted;
    QPushButton* _rejected;
    QPushButton* _sent;
    QPushButton* _edit;
};

} // namespace ui::finance

Q_DECLARE_METATYPE(ui::finance::OfferPtr)
