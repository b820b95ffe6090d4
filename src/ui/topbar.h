#pragma once

// The bar across the top of the main window: global search with its result popup, the bell, the
// theme switch, the language choice, the quick-add menu, the update check, help and the profile
// button. It knows no records: the start-up wiring hands it the search function and the quick-add
// callbacks and listens to its signals.

#include "ui/widgets/choice_box.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QFocusEvent;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTimer;

namespace ui {

namespace update_check {
class UpdateCheckThread;
}

/// One result of the global search. For "open_action" and "activity" the id is an index into the
/// search's list of targets.
struct SearchResult {
    QString type_key; ///< "contact", "gig", "invoice", "open_action", "activity"
    QString text;
    qint64 id = 0;
};

using SearchFunction = std::function<std::vector<SearchResult>(const QString& query)>;

/// The frameless list under the search field showing the results grouped by kind. It shows
/// without taking the keyboard: typing goes on in the field, which drives the list (Down, Up,
/// Return, Escape); a click outside it or leaving the field closes it.
class SearchPopup : public QFrame {
    Q_OBJECT
public:
    SearchPopup();

    /// Fills the list (header row whenever the kind changes, a grey row when nothing was found),
    /// picks its colours by the theme flag and takes the height of its rows; does not show it.
    void show_results(const std::vector<SearchResult>& results);

    /// The widget the popup belongs to (the search field): presses on it keep the popup open,
    /// and the popup closes when the anchor's window moves, resizes or hides.
    void set_anchor(QWidget* anchor);
    /// Puts the popup at the anchor's bottom-left corner, as wide as the anchor.
    void place();
    /// Marks the next (step 1) or previous (step -1) result row, skipping headers; before the
    /// first result no row is marked. Returns false when nothing can be marked.
    bool move_current(int step);
    /// Chooses the marked result row as a click would; false when no result row is marked.
    bool choose_current();

    QListWidget* list() const { return _list; }

Q_SIGNALS:
    /// A result row was chosen (clicked, or Return while it was marked).
    void result_selected(const QString& type_key, qint64 obj_id);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _on_item_clicked(QListWidgetItem* item);
    bool _choose(QListWidgetItem* item);
    bool _inside(const QObject* object, const QWidget* widget) const;

    QListWidget* _list;
    QPointer<QWidget> _anchor;
};

/// The help dialog: web site, support address, manual and version.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
};

class Topbar : public QWidget {
    Q_OBJECT
public:
    /// The section label keys of the search popup's header rows.
    static QString section_label(const QString& type_key);

    explicit Topbar(QWidget* parent = nullptr);
    ~Topbar() override;

    /// Sets the search function, called with the trimmed query (at least 2 characters).
    void set_search_fn(SearchFunction fn);
    /// Stores the callback of a quick-add key ("kontakt", "gig", "rechnung", "angebot"); a later
    /// call for the same key replaces it.
    void register_quick_add(const QString& key, std::function<void()> callback);
    /// Focuses the search field and selects its text (Ctrl+F).
    void focus_search();
    /// Opens the quick-add menu under the new-record button until it closes (Ctrl+N).
    void trigger_quick_add();
    /// Builds the quick-add menu: four entries, each disabled without a callback.
    QMenu* build_quick_add_menu(QWidget* parent);

    bool dark_mode() const { return _dark_mode; }
    QLineEdit* search_field() const { return _search; }
    SearchPopup* search_popup() const { return _search_popup; }
    QTimer* search_timer() const { return _search_timer; }
    ChoiceBox* lang_combo() const { return _lang_combo; }
    QPushButton* theme_button() const { return _theme_btn; }
    QPushButton* add_button() const { return _add_btn; }
    QPushButton* update_button() const { return _update_btn; }
    QPushButton* notif_button() const { return _notif_btn; }
    QPushButton* help_button() const { return _help_btn; }
    QPushButton* profile_button() const { return _profile_btn; }

Q_SIGNALS:
    /// A search result was chosen.
    void search_navigate(const QString& type_key, qint64 obj_id);
    /// The profile button was pressed.
    void profile_clicked();
    /// The theme button asks for the dark (true) or light theme.
    void theme_requested(bool dark);
    /// Carries the update check's result from the worker thread into the GUI thread.
    void _update_checked(bool ok, const QString& info, const QString& dl_url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _on_search_key(QKeyEvent* event);
    void _on_search_focus_out(QFocusEvent* event);
    void _on_text_changed(const QString& text);
    void _run_search();
    void _on_result_selected(const QString& type_key, qint64 obj_id);
    void _toggle_theme();
    void _on_lang_activated(int index);
    void _start_update_check();
    void _on_update_checked(bool ok, const QString& info, const QString& dl_url);
    void _show_help();

    QLineEdit* _search;
    SearchPopup* _search_popup;
    QTimer* _search_timer;
    SearchFunction _search_fn;
    std::map<QString, std::function<void()>> _quick_add_callbacks;
    bool _dark_mode = true;
    ChoiceBox* _lang_combo;
    QPushButton* _theme_btn;
    QPushButton* _add_btn;
    QPushButton* _update_btn;
    QPushButton* _notif_btn;
    QPushButton* _help_btn;
    QPushButton* _profile_btn;
    QPointer<update_check::UpdateCheckThread> _update_thread;
};

} // namespace ui
