#pragma once

// The pipeline board: one column per booking phase (inquiry, offer sent, confirmed,
// completed), each gig of that status a card; dragging a card onto another column sets the
// gig's status. Cards are painted by a delegate over a model that reads the ids of a column's
// gigs alone and the cards a page at a time, so that a column of thousands of completed gigs
// refreshes at once; the counts and sums come from one aggregate statement.

#include "database/models.h"
#include "ui/widgets/paged_rows.h"

#include <QColor>
#include <QFrame>
#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace ui::gigs {

/// What a gig's card shows, worked out once when the card is added.
struct GigCard {
    qint64 gig_id = 0;
    QString title;
    QString date_line;
    QString fee;              ///< empty: no fee line
    QString action;           ///< the next-action line or the hint; empty: none
    QString action_color;     ///< "#ef5350" overdue, "#7986cb", "#bbb" for the hint
    bool action_hint = false; ///< the italic "set next step" hint
    QString status_color;

    static GigCard of(const models::Gig& gig);
};

/// Paints a column's entries as cards in the colours of the current theme.
class GigCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The cards of a column: the gig ids in board order, each card read with its page when the
/// view first asks for it. The view holds the first page of cards and fetches more whenever it
/// scrolls to the last one it holds, so that a refresh measures one page of cards per column.
class GigCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int GigIdRole = Qt::UserRole;
    static constexpr int CardRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    /// Lists these gigs, in this order.
    void set_gig_ids(std::vector<qint64> gig_ids);
    const GigCard& card_at(int row) const { return _cards.at(row); }
    const std::vector<qint64>& gig_ids() const { return _cards.ids(); }

    /// The number of the column's cards, fetched by the view or not.
    int card_count() const { return _cards.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    PagedRows<GigCard> _cards;
    int _fetched = 0; ///< the rows the view holds: the first cards
};

/// A column's list of cards.
class PipelineColumn : public QListView {
    Q_OBJECT
public:
    explicit PipelineColumn(models::GigStatus status, QWidget* parent = nullptr);
    models::GigStatus status() const { return _status; }
    /// Shows the cards of these gigs, in this order.
    void set_gig_ids(std::vector<qint64> gig_ids);
    /// The number of the column's cards.
    int count() const;
    /// The card of the entry in `row`.
    GigCard card(int row) const;
    /// The gig ids of the entries, in order.
    std::vector<qint64> gig_ids() const;

Q_SIGNALS:
    void card_dropped(qint64 gig_id, models::GigStatus status);
    void card_opened(qint64 gig_id);
    void card_delete_requested(qint64 gig_id);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    models::GigStatus _status;
    GigCardModel* _model;
};

/// A column with its header: dot, label, "＋", count badge, sum line.
class ColumnWrap : public QFrame {
    Q_OBJECT
public:
    explicit ColumnWrap(models::GigStatus status, QWidget* parent = nullptr);
    void set_summary(int count, double total);
    PipelineColumn* column() const { return _column; }
    QLabel* count_badge() const { return _badge; }
    QLabel* sum_label() const { return _sum; }
    QToolButton* new_button() const { return _new; }

Q_SIGNALS:
    void new_gig_requested(models::GigStatus status);

private:
    PipelineColumn* _column;
    QLabel* _badge;
    QLabel* _sum;
    QToolButton* _new;
};

class PipelineBoard : public QWidget {
    Q_OBJECT
public:
    explicit PipelineBoard(qint64 profile_id, QWidget* parent = nullptr);
    void refresh();
    ColumnWrap* column(models::GigStatus status) const { return _columns.at(status); }

Q_SIGNALS:
    void gig_opened(qint64 gig_id);
    void gig_moved();
    void new_gig_requested(models::GigStatus status);
    void gig_delete_requested(qint64 gig_id);

private:
    void _on_drop(qint64 gig_id, models::GigStatus status);

    qint64 _profile_id;
    std::map<models::GigStatus, ColumnWrap*> _columns;
};

} // namespace ui::gigs

Q_DECLARE_METATYPE(ui::gigs::GigCard)
