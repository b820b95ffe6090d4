#include "ui/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

void FlowLayout::insert_widget(int index, QWidget* widget)
{
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    if (index >= 0 && index < _items.size())
        _items.insert(index, item);
    else
        _items.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return _arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item: everything else may go onto further rows.
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Asks for no more width than the widest item: the layout it sits in hands out the width, and
    // the height follows it (heightForWidth). A one-row hint would widen a dialog to the screen.
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    std::vector<std::pair<QLayoutItem*, QSize>> row;
    int row_width = 0;
    int row_height = 0;
    const auto place_row = [&] {
        // With filled rows, the width left at the row's end is shared out among its items.
        const int extra = _fill_rows && !row.empty() ? std::max(0, area.width() - row_width) : 0;
        int x = area.x();
        for (std::size_t i = 0; i < row.size(); ++i) {
            QSize size = row[i].second;
            size.rwidth() += extra / int(row.size()) + (int(i) < extra % int(row.size()) ? 1 : 0);
            if (apply)
                row[i].first->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + spacing();
        }
    };
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        if (!row.empty() && row_width + spacing() + hint.width() > area.width()) {
            place_row();
            y += row_height + spacing();
            row.clear();
            row_width = 0;
            row_height = 0;
        }
        row_width += (row.empty() ? 0 : spacing()) + hint.width();
        row.emplace_back(item, hint);
        row_height = std::max(row_height, hint.height());
    }
    place_row();
    const QMargins m = contentsMargins();
    return y + row_height - rect.y() + m.bottom();
}

} // namespace ui
