/*
 * Each typed text is passed to the caller's search function, whose entries replace the list model
 * in one reset; its hint fills the hint line, shown only when not empty, and its current row
 * becomes the current entry. The event filter on the field and list handles the keys: Up, Down,
 * Page Up and Page Down are passed from the field to the list, so the focus stays in the field,
 * and Return chooses. A key typed in the list goes back into the field. Choosing stores the
 * entry's KeyRole value, then accepts; OK is enabled only while an entry is current.
 */
#include "ui/widgets/search_choice.h"

#include "ui/widgets/blocks.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

// --- SearchChoiceModel -------------------------------------------------------------------------

void SearchChoiceModel::set_entries(std::vector<ChoiceEntry> entries)
{
    // A reset drops the view's current index into the old rows; _search_entries sets the current
    // again right after.
    beginResetModel();
    _entries = std::move(entries);
    endResetModel();
}

int SearchChoiceModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant SearchChoiceModel::data(const QModelIndex& index, int role) const
{
    // Only the upper bound needs checking: a valid index of this model has a row of at least 0.
    if (!index.isValid() || index.row() >= int(_entries.size()))
        return {};
    const ChoiceEntry& entry = _entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case Qt::ToolTipRole:
        // A long title is cut at the list's edge; the tooltip shows it whole.
        return plain_tooltip(entry.text);
    case KeyRole:
        return entry.key;
    default:
        return {};
    }
}

// --- SearchChoiceList --------------------------------------------------------------------------

SearchChoiceList::SearchChoiceList(QLineEdit* search_field, QWidget* parent)
    : QListView(parent), _search_field(search_field)
{
}

// end(false) moves the cursor to the end and clears any selection, so the typed text is added
// after the field's text instead of replacing a selected part.
void continue_in_search_field(QLineEdit* search_field, const QString& typed)
{
    search_field->setFocus(Qt::OtherFocusReason);
    search_field->end(false);
    search_field->insert(typed);
}

// Replaces the list's own search through the texts of its rows.
void SearchChoiceList::keyboardSearch(const QString& search) { continue_in_search_field(_search_field, search); }

// --- SearchChoiceDialog ------------------------------------------------------------------------

SearchChoiceDialog::SearchChoiceDialog(const QString& title, const QString& label, const QString& placeholder,
                                       ChoiceSearch search, QWidget* parent)
    : QDialog(parent), _search_function(std::move(search))
{
    keep_on_screen(this);
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(480, 420);
    auto* layout = new QVBoxLayout(this);

    auto* caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("SearchChoiceField"));
    _search->setPlaceholderText(placeholder);
    _search->setClearButtonEnabled(true);
    caption->setBuddy(_search);

    _model = new SearchChoiceModel(this);
    _list = new SearchChoiceList(_search, this);
    _list->setObjectName(QStringLiteral("SearchChoiceList"));
    _list->setModel(_model);
    // One row measured for all: the entries are one line each.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setTextElideMode(Qt::ElideRight);

    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("SearchChoiceHint"));
    _hint->setTextFormat(Qt::PlainText);
    _hint->setWordWrap(true);
    set_themed_sheet(_hint, QStringLiteral("QLabel#SearchChoiceHint { color:%1; font-size:11px; }"),
                     {QStringLiteral("#888888")});
    _hint->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    _ok = buttons->button(QDialogButtonBox::Ok);
    _cancel = buttons->button(QDialogButtonBox::Cancel);
    _ok->setDefault(true);

    layout->addWidget(caption);
    layout->addWidget(_search);
    layout->addWidget(_list, 1);
    layout->addWidget(_hint);
    layout->addWidget(buttons);

    // The first search, of the empty text, runs before the currentChanged connection exists, so
    // _show_current enables or disables OK itself.
    _search_entries();
    _search->setFocus(Qt::OtherFocusReason);

    _search->installEventFilter(this);
    _list->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { _search_entries(); }); });
    // Keeps OK in step when the current entry moves by a click or a key in the list.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { _ok->setEnabled(current.isValid()); });
    connect(_list, &QListView::activated, this, [this] { _choose_current(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { _choose_current(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList SearchChoiceDialog::entry_texts() const
{
    QStringList texts;
    for (const ChoiceEntry& entry : _model->entries())
        texts << entry.text;
    return texts;
}

void SearchChoiceDialog::_search_entries()
{
    // The search gives the entries, a hint text and the row to make current.
    ChoiceEntries result = _search_function(_search->text());
    _model->set_entries(std::move(result.entries));
    _hint->setText(result.hint);
    _hint->setVisible(!result.hint.isEmpty());
    _show_current(result.current);
}

void SearchChoiceDialog::_show_current(int row)
{
    // A row of -1, or one past the entries (for example 0 with no match), leaves no entry current
    // and OK disabled.
    if (row < 0 || row >= _model->rowCount()) {
        _list->selectionModel()->clear();
        _ok->setEnabled(false);
        return;
    }
    const QModelIndex index = _model->index(row);
    _list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    _list->scrollTo(index);
    _ok->setEnabled(true);
}

void SearchChoiceDialog::_choose_current()
{
    // The current index is read, not the selection.
    const QModelIndex current = _list->selectionModel()->currentIndex();
    if (!current.isValid())
        return;
    _chosen = current.data(SearchChoiceModel::KeyRole);
    // _chosen is set before accept(), so chosen_key() has a value once the dialog's exec()
    // returns.
    accept();
}

bool SearchChoiceDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Other objects and other events go to the base filter.
    if ((watched != _search && watched != _list) || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A key with any modifier but the keypad's (Shift+Down, Ctrl+Return) goes on to the widget;
    // the keypad's Enter and arrows are handled here.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only the current entry is chosen; with none (a search without a match) Return does
        // nothing and the choice stays open.
        _choose_current();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // In the list these keys move its current entry as usual.
        if (watched != _search)
            return false;
        // Moved in the list while the keys stay in the field, so that typing goes on.
        if (!_list->selectionModel()->currentIndex().isValid() && _model->rowCount() > 0) {
            _show_current(0);
            return true;
        }
        // The same key press, sent to the list, moves its current entry there while the focus
        // stays in the field.
        QCoreApplication::sendEvent(_list, event);
        return true;
    default:
        return false;
    }
}

} // namespace ui
