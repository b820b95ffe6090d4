/*
 * The contacts page: a list panel beside a detail panel, linked by signals. ContactListPanel
 * fetches rows from contact_controller for the search text, the type filter and, optionally, due
 * actions. It hands them to ContactListModel, which builds each row's badge, initials and avatar
 * colour only when ContactRowDelegate first paints that row. A change of current row emits
 * contact_selected, which ContactsView forwards to the detail panel, and a detail update refreshes
 * the list. An import chooses a file, reads it in the background, previews it in
 * ImportPreviewDialog, stores it, refreshes the list and reports the counts.
 */
#include "ui/contacts/contacts_view.h"

#include "controllers/contact_controller.h"
#include "i18n.h"
#include "platform/errors.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_import.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/first_read.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

using i18n::_;
using models::ContactType;

namespace ui::contacts {
namespace {

// Each row's size hint; the delegate asks for one pixel more in height for the gap it leaves below
// each row.
constexpr int ROW_WIDTH = 280;
constexpr int ROW_HEIGHT = 56;

// Copies the base font with a pixel size and weight, so the row keeps the view's family and only
// its size and boldness change.
QFont sized(const QFont& base, int px, bool bold)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Square 30×30 toolbar button; the style sheet is scoped by object name, so the zero padding and
// 15 px glyph size reach this button alone.
QPushButton* tool_button(const QString& text, const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setObjectName(name);
    button->setFixedSize(30, 30);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    // The text goes through escape_ampersands before it becomes the label.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { padding:0; font-size:15px; }").arg(name));
    return button;
}

} // namespace

// Returns (text colour, background colour) for the type badge; a missing type is treated as OTHER,
// and OTHER leaves the switch to take the grey pair below.
std::pair<QString, QString> TYPE_COLOR(std::optional<ContactType> type)
{
    switch (type.value_or(ContactType::OTHER)) {
    case ContactType::CLUB:
        return {QStringLiteral("#1565c0"), QStringLiteral("#e3f2fd")};
    case ContactType::AGENCY:
        return {QStringLiteral("#6a1b9a"), QStringLiteral("#f3e5f5")};
    case ContactType::PRIVATE:
        return {QStringLiteral("#2e7d32"), QStringLiteral("#e8f5e9")};
    case ContactType::OTHER:
        break;
    }
    return {QStringLiteral("#616161"), QStringLiteral("#f5f5f5")};
}

// A missing type reads as "other"; the "?" is reached only by a value outside the four
// enumerators.
QString TYPE_LABEL(std::optional<ContactType> type)
{
    switch (type.value_or(ContactType::OTHER)) {
    case ContactType::CLUB:
        return _("con_type_club");
    case ContactType::AGENCY:
        return _("con_type_agency");
    case ContactType::PRIVATE:
        return _("con_type_private");
    case ContactType::OTHER:
        return _("con_type_other");
    }
    return QStringLiteral("?");
}

// Turns a controller row into the painted values; an absent company becomes an empty string, which
// the delegate takes as "no second line". Both the initials and the avatar colour come from the
// name.
ContactListItem ContactListItem::of(const contact_controller::ContactRow& c)
{
    ContactListItem item;
    item.contact_id = c.id;
    item.name = c.name;
    item.company = c.company.value_or(QString());
    item.badge = TYPE_LABEL(c.contact_type);
    std::tie(item.badge_color, item.badge_background) = TYPE_COLOR(c.contact_type);
    item.initials = avatar_initials(c.name);
    item.avatar_color = _color_for(c.name);
    return item;
}

// --- ContactListModel --------------------------------------------------------------------------

void ContactListModel::set_rows(std::vector<contact_controller::ContactRow> rows)
{
    // Between the reset calls the rows are replaced and the item cache is refilled with one empty
    // slot per row, so no item built for the old rows survives.
    beginResetModel();
    _rows = std::move(rows);
    _items.assign(_rows.size(), std::nullopt);
    endResetModel();
}

const ContactListItem& ContactListModel::row_at(int row) const
{
    // Builds and caches the item on first request, so a long list pays only for rows that are
    // painted. The row is not range-checked: callers must pass 0 to rowCount()-1.
    std::optional<ContactListItem>& item = _items[std::size_t(row)];
    if (!item)
        item = ContactListItem::of(_rows[std::size_t(row)]);
    return *item;
}

// Linear search; -1 when the contact is not among the current rows, for example when the search or
// filter hides it.
int ContactListModel::row_of(qint64 contact_id) const
{
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].id == contact_id)
            return int(i);
    return -1;
}

// A flat list: only the invisible root has children.
int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    // Stale or foreign indexes past the end yield an empty value rather than reading out of range.
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const contact_controller::ContactRow& r = _rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.name;
    case Qt::ToolTipRole:
        // "Name · Company", or just the name when the company is absent or empty.
        return plain_tooltip(r.company.value_or(QString()).isEmpty() ? r.name
                                                                     : r.name + QStringLiteral(" · ") + *r.company);
    case Qt::SizeHintRole:
        return QSize(ROW_WIDTH, ROW_HEIGHT);
    // The custom role that contact_selected reads the id from.
    case ContactIdRole:
        return r.id;
    default:
        return {};
    }
}

// --- ContactRowDelegate ------------------------------------------------------------------------

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only rows of a ContactListModel are drawn; with any other model the cell stays unpainted.
    const auto* model = qobject_cast<const ContactListModel*>(index.model());
    if (!model)
        return;
    const ContactListItem& r = model->row_at(index.row());
    const bool dark = theme::is_dark();
    // The bottom pixel is left unpainted, which is the extra pixel sizeHint asks for.
    const QRect rect = option.rect.adjusted(0, 0, 0, -1); // rows 1 px apart
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paint_row_background(painter, option, rect);

    // Avatar: 36 px circle with the initials.
    const QRect avatar(rect.left() + 8, rect.top() + (rect.height() - 36) / 2, 36, 36);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(r.avatar_color));
    painter->drawEllipse(avatar);
    painter->setPen(Qt::white);
    painter->setFont(sized(option.font, 13, true));
    painter->drawText(avatar, Qt::AlignCenter, r.initials);

    const QFont badge_font = sized(option.font, 10, true);
    const QFontMetrics badge_metrics(badge_font);
    // The badge is its text plus 7 px on each side; the name column runs from 11 px right of the
    // avatar to 10 px left of the badge, and never narrower than 10 px. Example: a 280 px row
    // gives right 271 and text_left 54; a 40 px label makes the badge 54 wide and text_w
    // 271−54−10−54 = 153.
    const int badge_w = badge_metrics.horizontalAdvance(r.badge) + 14;
    const int badge_h = badge_metrics.height() + 4;
    const int right = rect.right() - 8;
    const int text_left = avatar.right() + 11;
    const int text_w = std::max(10, right - badge_w - 10 - text_left);

    const QFont name_font = sized(option.font, 13, true);
    const QFont company_font = sized(option.font, 11, false);
    const int name_h = QFontMetrics(name_font).height();
    // Without a company the block is just the name, so the name centres alone; otherwise the two
    // lines with their 2 px gap centre together. Example: height 56, name 16, company 13+2 gives
    // top offset (56−31)/2 = 12.
    const int company_h = r.company.isEmpty() ? 0 : QFontMetrics(company_font).height() + 2;
    const int top = rect.top() + (rect.height() - name_h - company_h) / 2;
    painter->setFont(name_font);
    painter->setPen(dark ? QColor(0xe7, 0xe9, 0xf3) : QColor(0x1c, 0x20, 0x33));
    // Both lines are cut with an ellipsis to text_w, so a long name never runs under the badge.
    painter->drawText(QRect(text_left, top, text_w, name_h), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name_font).elidedText(r.name, Qt::ElideRight, text_w));
    if (!r.company.isEmpty()) {
        painter->setFont(company_font);
        painter->setPen(dark ? QColor(0x90, 0x97, 0xad) : QColor(0x66, 0x66, 0x66));
        painter->drawText(QRect(text_left, top + name_h + 2, text_w, company_h - 2), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(company_font).elidedText(r.company, Qt::ElideRight, text_w));
    }

    QPainterPath badge;
    // The badge sits flush with the right margin and is centred vertically, with 8 px corner
    // radii.
    const QRectF badge_rect(right - badge_w, rect.top() + (rect.height() - badge_h) / 2.0, badge_w, badge_h);
    badge.addRoundedRect(badge_rect, 8, 8);
    painter->fillPath(badge, QColor(r.badge_background));
    painter->setFont(badge_font);
    painter->setPen(QColor(r.badge_color));
    painter->drawText(badge_rect, Qt::AlignCenter, r.badge);
    // Restores the pen, brush, font and render hints saved above, so the next row starts from the
    // view's state.
    painter->restore();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // One pixel taller than the row's drawn height, for the gap left by paint.
    return {ROW_WIDTH, ROW_HEIGHT + 1};
}

// --- ImportPreviewDialog -----------------------------------------------------------------------

namespace {

/// The fields of the preview's columns and the keys of their headings, in column order.
struct PreviewColumn {
    QString field;
    const char* heading_key;
};

// Built once on first use; each column's field is the key looked up in every parsed contact.
const std::array<PreviewColumn, 5>& preview_columns()
{
    static const std::array<PreviewColumn, 5> columns{{{QStringLiteral("name"), "con_col_name"},
                                                       {QStringLiteral("company"), "con_col_company"},
                                                       {QStringLiteral("email"), "con_col_email"},
                                                       {QStringLiteral("phone"), "con_col_phone"},
                                                       {QStringLiteral("city"), "con_col_city"}}};
    return columns;
}

} // namespace

// The model keeps its own copy of the contacts, so it does not depend on the caller's list after
// construction.
ImportPreviewModel::ImportPreviewModel(import_service::ParsedContacts contacts, QObject* parent)
    : QAbstractTableModel(parent), _contacts(std::move(contacts))
{
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_contacts.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(preview_columns().size());
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    // Display text only; the cell shows that contact's value under the column's field.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= _contacts.size() ||
        index.column() >= int(preview_columns().size()))
        return {};
    return _contacts[index.row()].value(preview_columns()[std::size_t(index.column())].field);
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role); // row numbers
    // A horizontal section outside the five columns has no heading.
    if (section < 0 || section >= int(preview_columns().size()))
        return {};
    return _(preview_columns()[std::size_t(section)].heading_key);
}

// Both the window title and the OK button carry the contact count n.
ImportPreviewDialog::ImportPreviewDialog(const import_service::ParsedContacts& contacts, QWidget* parent)
    : QDialog(parent)
{
    keep_on_screen(this);
    const int n = int(contacts.size());
    setWindowTitle(_("con_import_preview", {{"n", n}}));
    setMinimumSize(600, 400);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    _table = new QTableView(this);
    _table->setObjectName(QStringLiteral("ImportPreview"));
    // The model is parented to the table and is deleted with it.
    _table->setModel(new ImportPreviewModel(contacts, _table));
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows of one height: a file of many contacts is never measured row by row.
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setWordWrap(false);
    layout->addWidget(_table, 1);
    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes this button emit accepted, which closes the dialog with Accepted.
    _ok = buttons->addButton(_("con_import_ok", {{"n", n}}), QDialogButtonBox::AcceptRole);
    _ok->setObjectName(QStringLiteral("ImportOk"));
    _cancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// --- ContactListPanel --------------------------------------------------------------------------

ContactListPanel::ContactListPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // Fixed at 300 px, the width the 280 px rows are laid out for.
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("ListToolbar"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(8, 6, 8, 6);
    _search = new QLineEdit(toolbar);
    _search->setObjectName(QStringLiteral("ContactSearch"));
    _search->setPlaceholderText(_("con_search_placeholder"));
    _search->setClearButtonEnabled(true);
    _new = tool_button(QStringLiteral("＋"), QStringLiteral("ContactNew"), _("con_new_contact"), toolbar);
    _import = tool_button(QStringLiteral("📥"), QStringLiteral("ContactImport"), _("con_import_tip"), toolbar);
    tools->addWidget(_search, 1);
    tools->addWidget(_new);
    tools->addWidget(_import);
    layout->addWidget(toolbar);

    // The first string of each pair is the filter key; current() passes the chosen one to
    // get_contact_rows.
    _filters = new FilterButtonRow({{QStringLiteral("all"), _("common_all")},
                                    {QStringLiteral("club"), _("con_type_club")},
                                    {QStringLiteral("agency"), _("con_type_agency")},
                                    {QStringLiteral("private"), _("con_type_private")},
                                    {QStringLiteral("other"), _("con_type_other")}},
                                   this, FilterRowStyle{11, QStringLiteral("2px 6px"), QMargins(6, 4, 6, 4), 4});
    layout->addWidget(_filters);

    auto* due_row = new QHBoxLayout;
    due_row->setContentsMargins(8, 0, 6, 4);
    _due = new QCheckBox(_("con_due_action"), this);
    _due->setObjectName(QStringLiteral("ContactDue"));
    _due->setToolTip(_("con_due_action_tip"));
    _due->setStyleSheet(QStringLiteral("font-size:11px;"));
    due_row->addWidget(_due);
    due_row->addStretch();
    layout->addLayout(due_row);

    auto* line = divider_line(QStringLiteral("ContactListLine"), Qt::Horizontal, this);
    layout->addWidget(line);

    _model = new ContactListModel(this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("ContactList"));
    _view->setModel(_model);
    _view->setItemDelegate(new ContactRowDelegate(_view));
    setup_record_list(_view);
    layout->addWidget(_view, 1);

    _count = list_count_label(_("con_count", {{"n", 0}}), QStringLiteral("ContactCount"), this);
    layout->addWidget(_count);

    // Each change to the search text, the due checkbox or the type filter reruns refresh through
    // guarded.
    connect(_search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_due, &QCheckBox::toggled, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_filters, &FilterButtonRow::filter_changed, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_new, &QPushButton::clicked, this, &ContactListPanel::new_contact_requested);
    connect(_import, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_import(); }, _("con_import_error")); });
    // A refresh clears the selection, which can make the current index invalid; only a valid
    // current row reports a contact.
    connect(_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            Q_EMIT contact_selected(current.data(ContactListModel::ContactIdRole).toLongLong());
    });
    // The first load of rows is handed to read_now_or_when_shown.
    read_now_or_when_shown(this, [this] { refresh(); });
}

void ContactListPanel::refresh()
{
    // The due filter is applied here, after the controller's query: a row stays only when it has a
    // next-action date on or before today. Today's date is kept, tomorrow's is dropped, and so is
    // a missing date.
    const bool due_only = _due->isChecked();
    const QDate today = QDate::currentDate();
    std::vector<contact_controller::ContactRow> rows =
        contact_controller::get_contact_rows(_profile_id, _search->text(), _filters->current());
    if (due_only)
        std::erase_if(rows, [&](const contact_controller::ContactRow& c) {
            return !(c.next_action_date && *c.next_action_date <= today);
        });
    // Counted before the rows are moved into the model.
    const int n = int(rows.size());
    // The reset leaves no current row, and that reports no contact.
    _model->set_rows(std::move(rows));
    _view->selectionModel()->clear();
    _count->setText(_("con_count", {{"n", n}}));
}

void ContactListPanel::select_contact(qint64 contact_id)
{
    // Does nothing when the contact is not in the current rows. Otherwise setting the current
    // index emits currentChanged, which reports the contact through contact_selected.
    const int row = _model->row_of(contact_id);
    if (row < 0)
        return;
    const QModelIndex index = _model->index(row);
    _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    _view->scrollTo(index);
}

void ContactListPanel::_on_import()
{
    // One file per import: a choice of several would import the first alone.
    const std::optional<QString> chosen = prompter().get_open_file_name(this, _("con_import_title"), QString(), _("con_import_filter"));
    if (!chosen)
        return;
    const QString path = *chosen;
    // The vCard extension in any letter case takes the vCard parser; everything else is read as CSV.
    const bool vcard = QFileInfo(path).fileName().toLower().endsWith(QLatin1String(".vcf")) &&
                       QFileInfo(path).fileName().size() > 4;
    import_service::ParsedContacts parsed;
    try {
        // read_import_file throws for a refused or unreadable file; the catch below shows that
        // error and ends the import.
        std::optional<import_service::ParsedContacts> read = read_import_file(this, path, vcard);
        if (!read)
            return; // cancelled while reading
        parsed = std::move(*read);
    } catch (const std::exception& e) {
        prompter().critical(this, _("con_import_error"), i18n::error_message(e));
        return;
    }
    // An empty result ends with an information box and no preview.
    if (parsed.isEmpty()) {
        prompter().information(this, _("con_import"), _("con_import_none"));
        return;
    }
    ImportPreviewDialog preview(parsed, this);
    if (prompter().exec_dialog(preview) != QDialog::Accepted)
        return;
    // Stores only after the preview is accepted; the pair is (imported, skipped).
    const std::optional<std::pair<int, int>> stored = store_imported(this, _profile_id, parsed);
    if (!stored)
        return; // cancelled: nothing was stored
    const auto [imported, skipped] = *stored;
    // The list is refreshed before the result box, so the new contacts are already listed behind
    // it.
    refresh();
    QString text = _("con_import_result", {{"n", imported}});
    // The skipped line is added only when some contacts were skipped.
    if (skipped > 0)
        text += QLatin1Char('\n') + _("con_import_skipped", {{"n", skipped}});
    prompter().information(this, _("con_import_done"), text);
}

// --- ContactsView ------------------------------------------------------------------------------

ContactsView::ContactsView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // The list keeps its fixed width while the detail panel takes the remaining space (stretch 1).
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _list_panel = new ContactListPanel(profile_id, this);
    _detail_panel = new ContactDetailPanel(profile_id, this);
    auto* line = divider_line(QStringLiteral("ListDetailDivider"), Qt::Vertical, this);
    layout->addWidget(_list_panel);
    layout->addWidget(line);
    layout->addWidget(_detail_panel, 1);

    // A selection in the list loads that contact into the detail panel; a change saved in the
    // detail panel reruns the list query.
    connect(_list_panel, &ContactListPanel::contact_selected, this,
            [this](qint64 id) { guarded(this, [&] { _detail_panel->load_contact(id); }); });
    connect(_list_panel, &ContactListPanel::new_contact_requested, this,
            [this] { guarded(this, [this] { _on_new_contact(); }); });
    connect(_detail_panel, &ContactDetailPanel::contact_updated, this,
            [this] { guarded(this, [this] { _list_panel->refresh(); }); });
    connect(_detail_panel, &ContactDetailPanel::gig_open_requested, this, &ContactsView::gig_open_requested);
}

void ContactsView::_on_new_contact()
{
    // An empty dialog (no contact) creates rather than edits.
    ContactDialog dialog(std::nullopt, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    // create_contact returns the stored contact, whose id is used below.
    const models::Contact contact = contact_controller::create_contact(_profile_id, dialog.get_data());
    // Refresh comes first, because the new row exists only after the list is queried again. The
    // explicit load_contact still shows the contact when the search or filter hides it and
    // select_contact finds no row.
    _list_panel->refresh();
    _list_panel->select_contact(contact.id);
    _detail_panel->load_contact(contact.id);
}

} // namespace ui::contacts
