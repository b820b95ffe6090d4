#include "ui/widgets/choice_model.h"

#include <QComboBox>
#include <QListView>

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
    // it takes to list a hundred thousand gigs. A date of a four-digit year, as nearly every one
    // is, goes straight into a text of its final length: appended piece by piece, with a check
    // of the capacity for each, the texts took a sixth of the opening of a form with every gig.
    if (date.isValid()) {
        int year = 0, month = 0, day = 0;
        date.getDate(&year, &month, &day);
        if (year >= 1000 && year <= 9999) {
            char16_t tail[] = u"  (dd.MM.yyyy)";
            const qsizetype tail_size = qsizetype(std::size(tail)) - 1;
            const auto two = [&tail](int at, int n) {
                tail[at] = char16_t(u'0' + n / 10 % 10);
                tail[at + 1] = char16_t(u'0' + n % 10);
            };
            two(3, day);
            two(6, month);
            two(9, year / 100);
            two(11, year);
            QString text(title.size() + tail_size, Qt::Uninitialized);
            QChar* out = std::copy(title.cbegin(), title.cend(), text.data());
            std::copy(tail, tail + tail_size, out);
            return text;
        }
    }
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
