/*
 * Builds the gig list panel: filter controls, a list view, a model and a painting delegate.
 * refresh collects the search text, category, due box and status button into a filter and reads
 * only matching ids. It hands them to GigListModel, whose PagedRows turns ids into GigRow values
 * through GigRow::of as rows are needed. GigRowDelegate paints each row from that cached GigRow
 * rather than from model roles. Selection changes leave the panel as gig_selected, so its owner
 * decides what to load.
 */
#include "ui/gigs/gig_list.h"

#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/first_read.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using i18n::_;
using models::Gig;

namespace ui::gigs {
namespace {

// Painted row height; sizeHint adds one pixel that paint leaves empty as a gap between rows.
constexpr int ROW_HEIGHT = 60;

QFont sized(const QFont& base, int px, bool bold)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

// Produces everything the delegate draws, so painting never reads the gig itself. The venue falls
// back to the contact's name only when the contact is already loaded.
GigRow GigRow::of(const Gig& gig)
{
    GigRow r;
    r.gig_id = gig.id;
    r.title = gig.title.isEmpty() ? _("gig_no_title") : gig.title;
    QString venue = gig.location_name.value_or(QString());
    if (venue.isEmpty() && gig.contact.is_loaded() && gig.contact.get())
        venue = gig.contact.get()->name;
    const QString date = gig.date.isValid() ? i18n::format_date_wd(gig.date, true) : _("common_dash");
    const QString start = gig.start_time ? gig.start_time->toString(QStringLiteral("HH:mm")) : QString();
    // Trimmed of blanks at both ends only, so a missing start time leaves four blanks.
    QString details = date + QStringLiteral("  ") + start + QStringLiteral("  ") + venue;
    while (details.endsWith(QLatin1Char(' ')))
        details.chop(1);
    while (details.startsWith(QLatin1Char(' ')))
        details.remove(0, 1);
    r.details = details;
    // A missing fee counts as 0, so both leave fee empty and the delegate draws no fee line.
    if (const double fee = gig.fee_gross.value_or(0.0); fee != 0.0)
        r.fee = formatting::fmt_money(fee, 0);
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(gig.status);
    // A status missing from STATUS_META still shows, as its raw enum text on a grey badge.
    r.status_label = it == meta.end() ? orm::enum_value(gig.status) : it->second.label;
    r.status_color = it == meta.end() ? QStringLiteral("#9e9e9e") : it->second.color;
    return r;
}

// --- GigListModel ------------------------------------------------------------------------------

void GigListModel::set_gig_ids(std::vector<qint64> gig_ids)
{
    beginResetModel();
    // The loader maps the given ids to rows in the same order, matching the read gigs to ids by
    // their id. An id with no gig read still gets a row, so the row count always equals the id
    // count.
    _rows.reset(std::move(gig_ids), [](const std::vector<qint64>& ids) {
        return rows_in_order<GigRow>(
            ids, gig_controller::get_gigs_by_ids(ids), [](const Gig& g) { return g.id; }, &GigRow::of,
            [](qint64 id) {
                // Deleted since the list was read: a row of its own id without texts.
                GigRow gone;
                gone.gig_id = id;
                return gone;
            });
    });
    endResetModel();
}

int GigListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows.size(); }

QVariant GigListModel::data(const QModelIndex& index, int role) const
{
    // Indexes past the stored rows, such as stale ones, get an empty value.
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The delegate paints from row_at; the title is the display text the view itself uses.
        return _rows.at(index.row()).title;
    case Qt::ToolTipRole:
        return plain_tooltip(_rows.at(index.row()).details);
    case GigIdRole:
        return _rows.id_at(index.row());
    default:
        return {};
    }
}

// --- GigRowDelegate ----------------------------------------------------------------------------

void GigRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const GigListModel*>(index.model());
    if (!model)
        return;
    // Reads the row's page if it has not been read yet.
    const GigRow& r = model->row_at(index.row());
    const bool dark = theme::is_dark();
    // Trims one pixel off the bottom of the 61-pixel sizeHint, leaving a one-pixel gap between
    // rows.
    const QRect rect = option.rect.adjusted(0, 0, 0, -1); // rows 1 px apart
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paint_row_background(painter, option, rect);

    QPainterPath bar;
    // A 5-pixel status bar, 2 pixels in from the left and 8 pixels short of the top and bottom.
    bar.addRoundedRect(QRectF(rect.left() + 2, rect.top() + 8, 5, rect.height() - 16), 2, 2);
    painter->fillPath(bar, QColor(r.status_color));

    const QFont badge_font = sized(option.font, 10, false);
    const QFontMetrics badge_metrics(badge_font);
    // Adds 7 pixels of padding on each side of the label.
    const int badge_w = badge_metrics.horizontalAdvance(r.status_label) + 14;
    const int badge_h = badge_metrics.height() + 4;
    const int right = rect.right() - 8;
    const QFont fee_font = sized(option.font, 12, true);
    const int fee_w = r.fee.isEmpty() ? 0 : QFontMetrics(fee_font).horizontalAdvance(r.fee);
    const int right_w = std::max(badge_w, fee_w);
    // Text starts after the bar: 2 pixels of offset, 5 of bar width, then a 10-pixel gap.
    const int text_left = rect.left() + 2 + 5 + 10;
    // The right column is as wide as the wider of badge and fee. The text gets what remains minus
    // a 10-pixel gap, but never less than 10 pixels, so narrow rows elide rather than get a
    // negative width.
    const int text_w = std::max(10, right - right_w - 10 - text_left);

    const QFont title_font = sized(option.font, 13, true);
    const QFont detail_font = sized(option.font, 11, false);
    const int title_h = QFontMetrics(title_font).height();
    const int detail_h = QFontMetrics(detail_font).height();
    // Centres the title, a 2-pixel gap and the details line as one block in the row.
    const int top = rect.top() + (rect.height() - title_h - 2 - detail_h) / 2;
    painter->setFont(title_font);
    painter->setPen(dark ? QColor(0xe7, 0xe9, 0xf3) : QColor(0x1c, 0x20, 0x33));
    painter->drawText(QRect(text_left, top, text_w, title_h), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title_font).elidedText(r.title, Qt::ElideRight, text_w));
    painter->setFont(detail_font);
    painter->setPen(dark ? QColor(0x90, 0x97, 0xad) : QColor(0x66, 0x66, 0x66));
    painter->drawText(QRect(text_left, top + title_h + 2, text_w, detail_h), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(detail_font).elidedText(r.details, Qt::ElideRight, text_w));

    // Fee and badge are centred together as one block. With no fee, the block is the badge alone,
    // so the badge sits in the middle.
    const int block_h = (r.fee.isEmpty() ? 0 : QFontMetrics(fee_font).height() + 2) + badge_h;
    int y = rect.top() + (rect.height() - block_h) / 2;
    if (!r.fee.isEmpty()) {
        painter->setFont(fee_font);
        painter->setPen(QColor(dark ? 0x66 : 0x2e, dark ? 0xbb : 0x7d, dark ? 0x6a : 0x32));
        const int h = QFontMetrics(fee_font).height();
        // The fee is right-aligned to the same edge as the badge below it.
        painter->drawText(QRect(right - fee_w, y, fee_w, h), Qt::AlignRight | Qt::AlignVCenter, r.fee);
        y += h + 2;
    }
    QPainterPath badge;
    const QRectF badge_rect(right - badge_w, y, badge_w, badge_h);
    badge.addRoundedRect(badge_rect, 8, 8);
    painter->fillPath(badge, QColor(r.status_color));
    painter->setFont(badge_font);
    painter->setPen(Qt::white);
    painter->drawText(badge_rect, Qt::AlignCenter, r.status_label);
    painter->restore();
}

QSize GigRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {300, ROW_HEIGHT + 1}; }

// --- GigListPanel ------------------------------------------------------------------------------

GigListPanel::GigListPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // A fixed width keeps the delegate's column layout predictable; the detail panel beside it
    // takes the rest.
    setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("ListToolbar"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(8, 6, 8, 6);
    _search = new QLineEdit(toolbar);
    _search->setObjectName(QStringLiteral("GigSearch"));
    _search->setPlaceholderText(QStringLiteral("🔍  ") + _("gig_search"));
    _search->setClearButtonEnabled(true);
    _new = new QPushButton(QStringLiteral("＋"), toolbar);
    _new->setObjectName(QStringLiteral("GigNew"));
    _new->setFixedSize(30, 30);
    _new->setToolTip(_("gig_new"));
    _new->setCursor(Qt::PointingHandCursor);
    _new->setStyleSheet(QStringLiteral("QPushButton#GigNew { padding:0; font-size:16px; font-weight:bold; }"));
    tools->addWidget(_search, 1);
    tools->addWidget(_new);
    layout->addWidget(toolbar);

    auto* categories = new QHBoxLayout;
    categories->setContentsMargins(6, 2, 6, 2);
    categories->setSpacing(4);
    categories->addWidget(new QLabel(_("gig_cat_label"), this));
    _category = new ChoiceBox(this);
    _category->setFixedWidth(130);
    // Empty data means "all": refresh passes the empty string as the category filter.
    _category->addItem(_("common_all"), QString());
    // Skips the empty first entry of GIG_CATEGORIES, which "all" already covers. Each item stores
    // the canonical value as data and the translated label as text.
    for (const QString& cat : GIG_CATEGORIES())
        if (!cat.isEmpty())
            _category->addItem(category_label(cat), cat);
    categories->addWidget(_category);
    categories->addStretch();
    _due = new QCheckBox(QStringLiteral("⏰ ") + _("gig_due"), this);
    _due->setToolTip(_("gig_due_tooltip"));
    _due->setStyleSheet(QStringLiteral("font-size:11px;"));
    categories->addWidget(_due);
    layout->addLayout(categories);

    _filters = new FilterButtonRow({{QStringLiteral("all"), _("common_all")},
                                    {QStringLiteral("inquiry"), _("gig_f_inquiry")},
                                    {QStringLiteral("offer_sent"), _("gig_f_offer")},
                                    {QStringLiteral("confirmed"), _("gig_f_confirmed")},
                                    {QStringLiteral("completed"), _("gig_f_completed")},
                                    {QStringLiteral("cancelled"), _("gig_cancelled")}},
                                   this);
    layout->addWidget(_filters);
    auto* line = divider_line(QStringLiteral("GigListLine"), Qt::Horizontal, this);
    layout->addWidget(line);

    _model = new GigListModel(this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("GigList"));
    _view->setModel(_model);
    _view->setItemDelegate(new GigRowDelegate(_view));
    setup_record_list(_view);
    layout->addWidget(_view, 1);

    _count = list_count_label(_("gig_count", {{"n", 0}}), QStringLiteral("GigCount"), this);
    layout->addWidget(_count);

    // Every filter control triggers a full refresh, which also clears the selection.
    connect(_search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_category, &QComboBox::activated, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_due, &QCheckBox::toggled, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_filters, &FilterButtonRow::filter_changed, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_new, &QPushButton::clicked, this, &GigListPanel::new_gig_requested);
    // Invalid indexes, such as those after a reset, emit nothing, so the detail panel keeps what
    // it shows.
    connect(_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            Q_EMIT gig_selected(current.data(GigListModel::GigIdRole).toLongLong());
    });
    // Defers the first read until the panel is shown, unless it is visible now.
    read_now_or_when_shown(this, [this] { refresh(); });
}

void GigListPanel::refresh()
{
    // Read now: the first showing must not read again and clear what is selected meanwhile.
    first_read_done(this);
    gig_controller::GigListFilter filter;
    filter.search = _search->text();
    filter.category = _category->currentData().toString();
    if (_due->isChecked())
        filter.action_due_by = QDate::currentDate();
    std::vector<qint64> ids = gig_controller::get_gig_ids(_profile_id, _filters->current(), filter);
    const int n = int(ids.size());
    // The reset leaves no current row, and that reports no gig.
    _model->set_gig_ids(std::move(ids));
    // Clears any selection the reset left behind, so no stale row stays highlighted.
    _view->selectionModel()->clear();
    _count->setText(_("gig_count", {{"n", n}}));
}

void GigListPanel::select_gig(qint64 gig_id)
{
    const int row = _model->row_of(gig_id);
    if (row < 0)
        return;
    const QModelIndex index = _model->index(row);
    // setCurrentIndex emits currentChanged only when the index changes. For the row already
    // current, gig_selected is emitted by hand so listeners reload the gig.
    const bool already = _view->selectionModel()->currentIndex() == index;
    _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    _view->scrollTo(index);
    if (already)
        Q_EMIT gig_selected(gig_id);
}

} // namespace ui::gigs
