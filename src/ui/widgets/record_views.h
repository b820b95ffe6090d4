#pragma once

// Building blocks of the record lists and detail panels of the finance and contracts views: a
// table model of ready-made cells (text, colour, alignment, record id), the read-only table
// set-up, the dark record header and the file name of a record's document.

#include <QAbstractTableModel>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

#include "platform/file_names.h"
#include "ui/widgets/paged_rows.h"

#include <vector>

class QLabel;
class QTableView;

class QAbstractItemView;

namespace ui {

/// One shown cell: its text, an optional text colour (kept under the window's style sheet,
/// which sets no item colours) and its alignment.
struct RecordCell {
    RecordCell(QString text_ = {}, QColor color_ = {}, Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter)
        : text(std::move(text_)), color(color_), align(align_)
    {
    }
    QString text;
    QColor color;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

/// One row: the record's id (carried by every cell) and its cells in column order.
struct RecordRow {
    qint64 id = 0;
    std::vector<RecordCell> cells;
};

/// A read-only table of records; a refresh replaces all rows in one reset. The rows are either
/// given whole (set_rows) or, for a long list, read a page at a time as the view shows them
/// (set_paged_rows).
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit RecordTableModel(QStringList headers, QObject* parent = nullptr);

    void set_rows(std::vector<RecordRow> rows);
    /// Lists the records of these ids, in this order; `fetch` reads the rows of a page of them.
    void set_paged_rows(std::vector<qint64> ids, PagedRows<RecordRow>::Fetch fetch);
    /// The row, read with its page when it has not been yet.
    const RecordRow& row_at(int row) const { return _paged ? _pages.at(row) : _rows[std::size_t(row)]; }
    /// The record of a row, without reading it.
    qint64 id_at(int row) const { return _paged ? _pages.id_at(row) : _rows[std::size_t(row)].id; }
    /// The first row of the record; -1 when it is not listed.
    int row_of(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList _headers;
    bool _paged = false;
    std::vector<RecordRow> _rows;
    PagedRows<RecordRow> _pages;
};

/// Draws the cells' own colours of `view` (Qt::ForegroundRole: a status, an overdue amount), fixed
/// for the light background, in their readable counterparts while the dark theme is on.
void use_readable_cell_colors(QAbstractItemView* view);

/// Makes `view` a read-only list of records: whole-row single selection, no row header, rows
/// `row_height` px high, the column `stretch` taking the free width and the others the given
/// fixed widths (0: sized to their contents).
void setup_record_table(QTableView* view, const std::vector<int>& widths, int stretch, int row_height = 30);

/// The width a cell of `column` needs to show each of `texts` whole, in the view's font and
/// with its style's item padding; at least its heading's width.
int cell_width(const QTableView* view, int column, const QStringList& texts);

/// The width a cell of `view` needs to show `text` whole, its column's heading aside.
int item_width(const QTableView* view, const QString& text);

/// cell_width for numbers, dates and amounts: the width each of `texts` needs with every digit
/// at the widest digit's width. The program's font has digits of different widths, so an amount
/// of as many digits as the widest one shown may still need more room ("2.464,00" against
/// "4.111,11"); sized like this, a column holds every text of the same form.
int digit_cell_width(const QTableView* view, int column, const QStringList& texts);

/// Gives the fixed column `column` of `view` the width digit_cell_width finds for `texts` (the
/// amounts its rows show), never less than `floor`.
void fit_digit_column(QTableView* view, int column, const QStringList& texts, int floor);

/// The dark header of a record's detail: its number, a contact line and a status line.
class RecordHeader : public QFrame {
    Q_OBJECT
public:
    explicit RecordHeader(QWidget* parent = nullptr);
    void set_lines(const QString& title, const QString& subtitle, const QString& status);
    QLabel* title_label() const { return _title; }
    QLabel* subtitle_label() const { return _subtitle; }
    QLabel* status_label() const { return _status; }

private:
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _status;
};

/// A tab page with `left` and `right` side by side in a splitter (8 px margins and handle), at
/// the initial widths given; neither side collapses.
QWidget* split_page(QWidget* left, QWidget* right, int left_width, int right_width, QWidget* parent);

/// split_page for a record list beside its detail: the list keeps at least the width it asks for
/// (its size hint) while the detail keeps its least width; where the two do not fit side by side
/// (large amounts in a narrow window), the list gives way, down to its own least width, so that
/// neither is cut off at the edge.
QWidget* list_detail_page(QWidget* list, QWidget* detail, int list_width, int detail_width, QWidget* parent);

/// The bytes a file system allows for one name.
inline constexpr qsizetype kMaxFileNameBytes = platform::MAX_FILE_NAME_BYTES;

/// `name` + `extension` made into a file name that Windows, macOS and Linux all accept: in `name`
/// the characters / \ : * ? " < > | and every control, format, line and paragraph character
/// (line breaks, U+200B, U+FEFF, U+202E …) become "-", except the zero-width joiner and
/// non-joiner, which stay, and the soft hyphen, which goes; `name` is cut to leave the whole at
/// most kMaxFileNameBytes bytes of UTF-8 (between two characters, `extension` kept whole);
/// trailing dots and blanks go, and a name left empty or reserved on Windows (CON, NUL, COM1 …)
/// gets a "_" in front, within the same bytes.
QString safe_file_name(const QString& name, const QString& extension = {});

/// The file name of a record's document: safe_file_name(kind + "_" + name, extension). A name of
/// nothing but dots and blanks (which would leave only "kind_") gives kind + "-" + the record's
/// `number` instead ("Setlist-1.pdf"), so that such records do not write over each other's
/// file, nor over the file of a record whose name is that number.
QString record_file_name(const QString& kind, const QString& name, qint64 number, const QString& extension);

} // namespace ui
