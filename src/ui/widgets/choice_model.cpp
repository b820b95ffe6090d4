#include "ui/widgets/choice_model.h"

#include "controllers/gig_controller.h"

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
    _keys.assign(std::size_t(_texts.size()), 0);
    _kinds.assign(std::size_t(_texts.size()), Entry::Text);
    _reader = nullptr;
    endResetModel();
}

void ChoiceListModel::set_keyed_entries(QStringList leading, std::vector<qint64> keys, ChoiceTexts read)
{
    beginResetModel();
    const std::size_t first = std::size_t(leading.size());
    _texts = std::move(leading);
    _texts.resize(qsizetype(first + keys.size()));
    _data.clear();
    _keys.assign(first, 0);
    _keys.insert(_keys.end(), keys.begin(), keys.end());
    _kinds.assign(first, Entry::Text);
    _kinds.resize(_keys.size(), Entry::Unread);
    _reader = std::move(read);
    endResetModel();
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_texts.size());
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _texts.size())
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (_kinds[std::size_t(row)] == Entry::Unread) {
            const int page = row - row % PAGE;
            _read(page, std::min(int(_texts.size()), page + PAGE) - 1);
        }
        return _texts[row];
    }
    if (role == Qt::UserRole) {
        if (_kinds[std::size_t(row)] != Entry::Text)
            return _keys[std::size_t(row)];
        if (row < _data.size())
            return _data[row];
    }
    return {};
}

void ChoiceListModel::_read(int first, int last) const
{
    std::vector<int> rows;
    std::vector<qint64> keys;
    for (int row = first; row <= last; ++row) {
        if (_kinds[std::size_t(row)] == Entry::Unread) {
            rows.push_back(row);
            keys.push_back(_keys[std::size_t(row)]);
        }
    }
    if (keys.empty() || !_reader)
        return;
    QStringList texts;
    try {
        texts = _reader(keys);
    } catch (const std::exception&) {
        return; // shown empty for now, asked again when next shown
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (qsizetype(i) < texts.size())
            _texts[rows[i]] = std::move(texts[qsizetype(i)]);
        _kinds[std::size_t(rows[i])] = Entry::Read;
    }
}

bool ChoiceListModel::is_read(int row) const
{
    return row >= 0 && row < _texts.size() && _kinds[std::size_t(row)] != Entry::Unread;
}

QModelIndexList ChoiceListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                       Qt::MatchFlags flags) const
{
    // The keys answer a match by data; a match by text compares every text: read them in
    // pages large enough that a few statements read them all.
    if (role != Qt::UserRole) {
        constexpr int kReadAtOnce = 4096;
        for (int first = 0; first < _texts.size(); first += kReadAtOnce)
            _read(first, std::min(int(_texts.size()), first + kReadAtOnce) - 1);
    }
    return QAbstractListModel::match(start, role, value, hits, flags);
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
    _keys.insert(_keys.begin() + row, std::size_t(count), 0);
    _kinds.insert(_kinds.begin() + row, std::size_t(count), Entry::Text);
    endInsertRows();
    return true;
}

bool ChoiceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= _texts.size())
        return false;
    const auto row = std::size_t(index.row());
    if (role == Qt::UserRole) {
        if (_data.isEmpty())
            _data.resize(_texts.size());
        _data[index.row()] = value;
        // The entry's data is what was set now, not its key; its text stays as it is.
        if (_kinds[row] == Entry::Unread)
            _read(index.row(), index.row());
        _kinds[row] = Entry::Text;
    } else if (role == Qt::DisplayRole || role == Qt::EditRole) {
        _texts[index.row()] = value.toString();
        if (_kinds[row] == Entry::Unread)
            _kinds[row] = Entry::Read;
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

namespace {

/// What every long choice box needs of its open list: one measured entry, laid out again at
/// the width the list really gets.
void prepare_list(QComboBox* box, int chars)
{
    // Polished while it has no entries: its first polish gives it the style sheet's font, and a
    // new font lays out every entry of its open list again, shown or not.
    box->ensurePolished();
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(chars);
    // Every entry is one line of text: the open list measures one entry, not all of them, each
    // time a style sheet, font or palette reaches the box (the form's first polish among them).
    // Laid out again at the width the open list really gets: without it the entries keep the
    // width of an earlier layout, wider than the list, and a click at an entry's middle (as an
    // assistive tool reports the entry) falls outside it.
    if (auto* list = qobject_cast<QListView*>(box->view())) {
        list->setUniformItemSizes(true);
        list->setResizeMode(QListView::Adjust);
    }
}

} // namespace

void set_choices(QComboBox* box, QStringList texts, QVariantList data)
{
    // Sized by the length of the longest entry, up to 40 characters, rather than by measuring
    // every entry's text in its font: that alone took a third of a second for ten thousand gigs.
    qsizetype longest = 0;
    for (const QString& text : texts)
        longest = std::max(longest, text.size());
    prepare_list(box, int(std::min<qsizetype>(longest, 40)));
    auto* model = new ChoiceListModel(box);
    model->set_entries(std::move(texts), std::move(data));
    box->setModel(model);
}

void set_keyed_choices(QComboBox* box, QStringList leading, std::vector<qint64> keys, ChoiceTexts read, int chars)
{
    prepare_list(box, chars);
    auto* model = new ChoiceListModel(box);
    model->set_keyed_entries(std::move(leading), std::move(keys), std::move(read));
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

QStringList gig_choice_texts(const std::vector<qint64>& gig_ids)
{
    QStringList texts;
    texts.reserve(qsizetype(gig_ids.size()));
    for (const gig_controller::GigChoice& gig : gig_controller::get_gig_choices_by_ids(gig_ids))
        texts << dated_choice(gig.title, gig.date);
    return texts;
}

} // namespace ui
