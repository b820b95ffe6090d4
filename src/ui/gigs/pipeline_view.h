#pragma once

// The pipeline board: one column per booking phase (inquiry, offer sent, confirmed,
// completed), each gig of that status a card; dragging a card onto another column sets the
// gig's status. Cards are painted by a delegate over a model that reads the ids of a column's
// gigs alone and the cards a page at a time, so that a column of thousands of completed gigs
// refreshes at once; the counts and sums come from one aggregate statement.

#include "database/models.h"
#include "ui/widgets/paged_rows.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFrame>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <array>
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

/// A card as a column keeps it: its texts are a stretch of a text that the cards of one page
/// share, so that a column of thousands of cards is built and let go with one allocation per
/// page of them.
struct PackedCard {
    qint64 gig_id = 0;
    QString texts;               ///< the page's texts, shared
    std::array<int, 7> bounds{}; ///< where each of the card's six texts starts; the last end
    bool action_hint = false;

    /// The cards, their texts in one text that they share.
    static std::vector<PackedCard> pack(const std::vector<GigCard>& cards);
    /// The card. Unless `copied`, its texts point into the shared text and last as long as it does.
    GigCard unpacked(bool copied) const;
};

/// Paints a column's entries as cards in the colours of the current theme.
class GigCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The cards of a column: the ids of its status's gigs in board order, read a stretch at a
/// time, and each card read with its page when the view first asks for it. The view holds the
/// first page of cards and fetches more whenever it scrolls to the last one it holds, so that a
/// refresh reads one page of ids and cards per column however long the column is.
class GigCardModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr int GigIdRole = Qt::UserRole;
    static constexpr int CardRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    /// Lists the live gigs of this status of the profile, `count` of them as last counted.
    void show_status(qint64 profile_id, models::GigStatus status, int count);
    /// The card in `row`, the ids up to it read first (fetched by the view or not). Unless
    /// `copied`, its texts last only until the next reset or read of ids.
    GigCard card_at(int row, bool copied = false) const;
    /// The gig id in `row`, the ids up to it read first.
    qint64 id_at(int row) const;
    /// Every id of the column, the ones not yet read read now.
    const std::vector<qint64>& all_gig_ids() const;

    /// The number of the column's cards, fetched by the view or not.
    int card_count() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    /// Reads ids until `rows` of them are listed or the status has no more.
    void read_ids(int rows) const;

    qint64 _profile_id = 0;
    models::GigStatus _status = models::GigStatus::INQUIRY;
    int _counted = 0; ///< the count of the last refresh
    // Read as they are asked for, by the view's const calls too.
    mutable bool _all_read = true;        ///< no more ids to read
    mutable PagedRows<PackedCard> _cards; ///< the ids read so far and their cards
    int _fetched = 0;                     ///< the rows the view holds: the first cards
};

/// A column's list of cards.
class PipelineColumn : public QListView {
    Q_OBJECT
  public:
    explicit PipelineColumn(models::GigStatus status, QWidget* parent = nullptr);
    models::GigStatus status() const { return _status; }
    /// Shows the cards of the profile's live gigs of the column's status, `count` of them as
    /// counted with the totals.
    void show_gigs_of(qint64 profile_id, int count);
    /// The number of the column's cards.
    int count() const;
    /// The card of the entry in `row`.
    GigCard card(int row) const;
    /// The gig ids of every entry, in order (the ones not yet read are read now).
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
