#include "ui/widgets/choice_model.h"

#include "ui/theme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace ui {

void ChoiceListModel::set_entries(QStringList texts, QVariantList data)
{
    beginResetModel();
    _texts = std::move(texts);
    _data = std::move(data);
    if (!_data.isEmpty())
        _data.resize(_texts.size());
    endResetModel();
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_texts.size()); }

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _texts.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return _texts[index.row()];
    if (role == Qt::UserRole && index.row() < _data.size())
        return _data[index.row()];
    return {};
}

bool ChoiceListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > _texts.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        _texts.insert(row, QString());
        if (!_data.isEmpty())
            _data.insert(row, QVariant());
    }
    endInsertRows();
    return true;
}

bool ChoiceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= _texts.size())
        return false;
    if (role == Qt::UserRole) {
        if (_data.isEmpty())
            _data.resize(_texts.size());
        _data[index.row()] = value;
    } else if (role == Qt::DisplayRole || role == Qt::EditRole) {
        _texts[index.row()] = value.toString();
    } else {
        return false;
    }
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags ChoiceListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString ChoiceBox::shown_text() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The styles draw the text one pixel in from each side of the field.
    const int room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, room));
}

void ChoiceBox::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself (the frame and arrow, then the label), with the text elided:
    // the styles only clip it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

EditableChoiceBox::EditableChoiceBox(Qt::CaseSensitivity matching, QWidget* parent) : ChoiceBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    QCompleter* suggestions = completer();
    suggestions->setCaseSensitivity(matching);
    suggestions->setFilterMode(Qt::MatchContains);
    suggestions->setCompletionMode(QCompleter::PopupCompletion);
    // The suggestions' window has no parent, so the main window's sheet does not reach it. It
    // gets its look while the box is still empty: styled once it lists thousands of entries, it
    // would lay out every one of them.
    suggestions->popup()->setStyleSheet(theme::popup_list_style());
}

void EditableChoiceBox::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool suggesting = completer()->popup()->isVisible();
    if (plain && !suggesting && event->key() == Qt::Key_Down && _enter_suggestions()) {
        event->accept();
        return;
    }
    ChoiceBox::keyPressEvent(event);
    // Return has ended the editing and the box has taken the typed text (or the entry it
    // spells): the key goes no further, to the dialog's default button. While the suggestions
    // are open the completer hands the key here first and takes the chosen suggestion after,
    // only for a key still unhandled; it keeps the key from the dialog itself.
    if (!suggesting && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        event->accept();
}

bool EditableChoiceBox::_enter_suggestions()
{
    // Down steps from the current entry, which the typed text has left: it would replace what
    // was typed by the entry after the one chosen before.
    const QString typed = lineEdit()->text();
    if (typed.isEmpty() || typed == itemText(currentIndex()))
        return false;
    QCompleter* suggestions = completer();
    suggestions->setCompletionPrefix(typed);
    if (suggestions->completionCount() == 0)
        return false;
    suggestions->complete();
    suggestions->popup()->setCurrentIndex(suggestions->completionModel()->index(0, 0));
    return true;
}

void set_choices(QComboBox* box, QStringList texts, QVariantList data)
{
    // Sized by the length of the longest entry, up to 40 characters, rather than by measuring
    // every entry's text in its font: that alone took a third of a second for ten thousand gigs.
    qsizetype longest = 0;
    for (const QString& text : texts)
        longest = std::max(longest, text.size());
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(int(std::min<qsizetype>(longest, 40)));
    // Every entry is one line of text: the open list measures one entry, not all of them, each
    // time a style sheet, font or palette reaches the box (the form's first polish among them).
    // Laid out again at the width the open list really gets: without it the entries keep the
    // width of an earlier layout, wider than the list, and a click at an entry's middle (as an
    // assistive tool reports the entry) falls outside it.
    if (auto* list = qobject_cast<QListView*>(box->view())) {
        list->setUniformItemSizes(true);
        list->setResizeMode(QListView::Adjust);
    }
    auto* model = new ChoiceListModel(box);
    model->set_entries(std::move(texts), std::move(data));
    box->setModel(model);
}

QString dated_choice(const QString& title, const QDate& date)
{
    // Written digit by digit: QDate::toString() goes through the locale, a tenth of the time
    // it takes to list a hundred thousand gigs.
    QString text;
    text.reserve(title.size() + 14);
    text += title;
    text += QLatin1String("  (");
    if (date.isValid()) {
        int year = 0, month = 0, day = 0;
        date.getDate(&year, &month, &day);
        const auto two = [&text](int n) {
            text += QChar(u'0' + n / 10 % 10);
            text += QChar(u'0' + n % 10);
        };
        two(day);
        text += u'.';
        two(month);
        text += u'.';
        if (year >= 1000 && year <= 9999) {
            two(year / 100);
            two(year);
        } else {
            text += QString::number(year).rightJustified(4, u'0');
        }
    } else {
        text += u'?';
    }
    text += u')';
    return text;
}

} // namespace ui
