#pragma once

// The one top-level window: top bar, collapsible sidebar, one stacked page per section, status
// bar; the navigation, the calendar entry's redirection, the status messages, the shortcuts and
// the theme switch.

#include <QFrame>
#include <QHash>
#include <QMainWindow>
#include <QPushButton>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QStackedWidget;
class QStatusBar;
class QTabWidget;

namespace ui {

class Topbar;

/// One section of the window: its key, the emoji of its entry and the key of its label.
struct Section {
    QString key;
    QString emoji;
    QString label_key;
};

/// The nine sections in stack and sidebar order; "settings" is the bottom group.
const std::vector<Section>& sections();

/// The object name under which a view with tabs exposes its QTabWidget to the window (the
/// calendar entry and the profile button select tabs through it).
inline const QString TABS_OBJECT_NAME = QStringLiteral("_tabs");

/// The tab widget a view exposes (a QTabWidget descendant named TABS_OBJECT_NAME); nullptr when
/// it has none.
QTabWidget* tabs_of(QWidget* view);

/// Shows `message` in the status bar of the main window that `from` lies in; nothing when it
/// lies in none.
void show_status(QWidget* from, const QString& message);

/// A sidebar entry: checkable; shows emoji and label, or the emoji alone while collapsed.
class NavButton : public QPushButton {
    Q_OBJECT
public:
    NavButton(const QString& emoji, const QString& label, QWidget* parent = nullptr);

    const QString& full_label() const { return _full_label; }
    const QString& emoji() const { return _emoji; }
    void set_collapsed(bool collapsed);

private:
    QString _full_label;
    QString _emoji;
};

class Sidebar : public QFrame {
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);

    /// Marks the entry `key` alone and emits nav_clicked(key).
    void select(const QString& key);
    /// Switches between expanded (220 px) and collapsed (60 px).
    void toggle_collapse();
    /// Marks the entry `key` alone, emitting nothing (the page shown did not change).
    void mark(const QString& key);
    /// Replaces the click handling of entry `key`: a click marks the entry alone and runs
    /// `handler` instead of emitting nav_clicked. Unknown keys are ignored.
    void set_click_handler(const QString& key, std::function<void()> handler);

    bool is_collapsed() const { return _collapsed; }
    NavButton* button(const QString& key) const;
    /// The key of the marked entry; empty when none is marked.
    QString marked() const;
    QLabel* header() const { return _header; }
    QPushButton* collapse_button() const { return _collapse_btn; }

Q_SIGNALS:
    void nav_clicked(const QString& key);

private:
    void _on_clicked(const QString& key);

    bool _collapsed = false;
    std::map<QString, NavButton*> _buttons;
    std::map<QString, std::function<void()>> _handlers;
    QLabel* _header;
    QPushButton* _collapse_btn;
};

/// The page that stands for a section until its real view is put in.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return _title; }

private:
    QString _title;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    /// Puts `widget` where the page of `key` stands (that page is deleted later) and registers it
    /// under `key`; a key without a page appends `widget` to the stack.
    void replace_view(const QString& key, QWidget* widget);
    /// Redirects the sidebar entry `alias_key`: a click marks it alone, shows the page of
    /// `target_key` and selects tab `tab_index` of that view's tabs when it exposes them. From
    /// then on the mark follows that view's tab while its page is shown: the alias entry on tab
    /// `tab_index`, the target's entry on the others.
    void sidebar_alias(const QString& alias_key, const QString& target_key, int tab_index = 0);
    /// Shows `message` in the status bar until the next one.
    void set_status(const QString& message);
    /// Sets the theme flag and applies dark.qss or light.qss from the styles folder; when the file
    /// is missing or unreadable the window keeps the style sheet it had.
    void _load_stylesheet(bool dark = false);

    Topbar* topbar() const { return _topbar; }
    Sidebar* sidebar() const { return _sidebar; }
    QStackedWidget* stack() const { return _stack; }
    QStatusBar* status_bar() const { return _statusbar; }
    /// The page registered under `key`; nullptr when none is.
    QWidget* view(const QString& key) const { return _views.value(key); }

private:
    /// A sidebar entry that stands for one tab of another section's view.
    struct TabAlias {
        QString alias_key;
        QString target_key;
        int tab_index;
    };

    void _show_page(const QString& key);
    /// Follows the tab changes of the aliased view registered under `key`, if one is.
    void _follow_tabs_of(const QString& key);
    /// Marks the entry of the tab shown when the page shown is an aliased view with tabs.
    void _mark_shown_tab();

    Topbar* _topbar;
    Sidebar* _sidebar;
    QStackedWidget* _stack;
    QHash<QString, QWidget*> _views;
    std::vector<TabAlias> _tab_aliases;
    QStatusBar* _statusbar;
};

} // namespace ui
