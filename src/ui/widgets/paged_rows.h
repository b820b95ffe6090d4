#pragma once

// The rows of a long list, read in pages. A refresh reads only the ids in list order (one
// statement); the rows a view asks for are read a page at a time by id list and kept until the
// next reset. A view with fixed row heights asks for the rows it shows, so a refresh costs one
// page however long the list is.

#include <QDebug>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

template <class Row> class PagedRows {
public:
    static constexpr int PAGE_SIZE = 32; ///< a screen of rows and some
    /// Reads the rows of these ids: one row per id, in the order of the ids.
    using Fetch = std::function<std::vector<Row>(const std::vector<qint64>& ids)>;

    /// Replaces the list by these ids; drops every row read so far.
    void reset(std::vector<qint64> ids, Fetch fetch)
    {
        _ids = std::move(ids);
        _fetch = std::move(fetch);
        _pages.clear();
    }
    /// Lists these ids after the ones listed. A last page read short reads again with them.
    void append(const std::vector<qint64>& ids)
    {
        if (ids.empty())
            return;
        if (_ids.size() % PAGE_SIZE != 0)
            _pages.erase(int(_ids.size() / PAGE_SIZE));
        _ids.insert(_ids.end(), ids.begin(), ids.end());
    }
    /// Forgets the rows read, keeping the ids: they are read again when next asked for.
    void forget_rows() { _pages.clear(); }

    int size() const { return int(_ids.size()); }
    const std::vector<qint64>& ids() const { return _ids; }
    qint64 id_at(int row) const { return _ids[std::size_t(row)]; }
    /// The row of an id; -1 when it is not listed.
    int row_of(qint64 id) const
    {
        for (std::size_t i = 0; i < _ids.size(); ++i)
            if (_ids[i] == id)
                return int(i);
        return -1;
    }

    /// The row, its page read first when it is not yet. The reference stays valid until the next
    /// reset or append. A page that cannot be read shows default rows and is tried again when next asked.
    const Row& at(int row) const
    {
        const int page = row / PAGE_SIZE;
        auto found = _pages.find(page);
        if (found == _pages.end()) {
            const std::size_t first = std::size_t(page) * PAGE_SIZE;
            const std::size_t last = std::min(_ids.size(), first + PAGE_SIZE);
            const std::vector<qint64> ids(_ids.begin() + qsizetype(first), _ids.begin() + qsizetype(last));
            std::vector<Row> rows;
            try {
                rows = _fetch(ids);
            } catch (const std::exception& e) {
                // Painting cannot report an error; the next paint tries again.
                qWarning() << "Reading a page of list rows failed:" << e.what();
                static const Row empty{};
                return empty;
            }
            rows.resize(ids.size());
            found = _pages.emplace(page, std::move(rows)).first;
        }
        return found->second[std::size_t(row - page * PAGE_SIZE)];
    }

private:
    std::vector<qint64> _ids;
    Fetch _fetch;
    // Node-based, so the rows of a page stay where they are while later pages are added.
    mutable std::unordered_map<int, std::vector<Row>> _pages;
};

/// The items in the order of `ids`, one per id: the item whose `id_of` is that id, else `missing(id)`
/// (a record gone since the ids were read).
template <class Row, class Item, class IdOf, class Make, class Missing>
std::vector<Row> rows_in_order(const std::vector<qint64>& ids, const std::vector<Item>& items, IdOf id_of, Make make,
                               Missing missing)
{
    std::unordered_map<qint64, const Item*> by_id;
    for (const Item& item : items)
        by_id.emplace(id_of(item), &item);
    std::vector<Row> rows;
    rows.reserve(ids.size());
    for (const qint64 id : ids) {
        const auto found = by_id.find(id);
        rows.push_back(found == by_id.end() ? missing(id) : make(*found->second));
    }
    return rows;
}

} // namespace ui
