#pragma once

// A layout that puts its items side by side and starts a further row where the next item would
// pass the right edge, so that a row of chips of any length never widens its parent.

#include <QLayout>
#include <QList>

namespace ui {

class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    /// Puts `widget` at `index` (0 = first); an index out of range appends it.
    void insert_widget(int index, QWidget* widget);
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    /// Widens the items of each row alike so that together they fill it (off by default).
    void set_fill_rows(bool fill) { _fill_rows = fill; }

  private:
    /// Places the items inside `rect` (only when `apply`) and returns the height they take.
    int _arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    bool _fill_rows = false;
};

} // namespace ui
