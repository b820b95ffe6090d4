/*
 * Builds the program's main window and its navigation. sections() is the fixed list from which the
 * Sidebar makes one checkable NavButton per entry and the window makes one placeholder page per
 * entry in a QStackedWidget. A sidebar click emits nav_clicked, which the window turns into
 * _show_page. replace_view later swaps a placeholder for a real view. sidebar_alias turns an entry
 * into a shortcut to one tab of another view, after which _follow_tabs_of and _mark_shown_tab keep
 * the checked entry in step with that view's current tab.
 */
#include "ui/main_window.h"

#include "config.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/topbar.h"
#include "ui/widgets/blocks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using i18n::_;

namespace ui {
namespace {

// Builds a 1-pixel divider. The object name lets the style sheets colour each kind of divider, and
// fixing only the thin dimension lets the layout stretch the other one.
QFrame* make_line(QFrame::Shape shape, const QString& name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    if (shape == QFrame::HLine)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// Sidebar header texts, swapped by toggle_collapse: the full title when expanded, the emoji alone
// when collapsed.
const QString HEADER_EXPANDED = QStringLiteral("🎵 Tarvello");
const QString HEADER_COLLAPSED = QStringLiteral("🎵");

} // namespace

const std::vector<Section>& sections()
{
    // Built once on the first call and shared by every caller. This order is the order of the
    // stack pages and of the sidebar entries, except that the sidebar moves "settings" to its
    // bottom group.
    static const std::vector<Section> all{
        {QStringLiteral("dashboard"), QStringLiteral("🏠"), QStringLiteral("nav_dashboard")},
        {QStringLiteral("contacts"), QStringLiteral("👥"), QStringLiteral("nav_contacts")},
        {QStringLiteral("gigs"), QStringLiteral("🎵"), QStringLiteral("nav_gigs")},
        {QStringLiteral("calendar"), QStringLiteral("📅"), QStringLiteral("nav_calendar")},
        {QStringLiteral("finance"), QStringLiteral("💰"), QStringLiteral("nav_finance")},
        {QStringLiteral("setlists"), QStringLiteral("🎧"), QStringLiteral("nav_setlists")},
        {QStringLiteral("contracts"), QStringLiteral("📄"), QStringLiteral("nav_contracts")},
        {QStringLiteral("backup"), QStringLiteral("💾"), QStringLiteral("nav_backup")},
        {QStringLiteral("settings"), QStringLiteral("⚙️"), QStringLiteral("nav_settings")},
    };
    return all;
}

QTabWidget* tabs_of(QWidget* view)
{
    if (!view)
        return nullptr;
    // findChild searches all descendants, not only direct children, and returns the first match,
    // so a view should expose only one widget under this name.
    return view->findChild<QTabWidget*>(TABS_OBJECT_NAME);
}

void show_status(QWidget* from, const QString& message)
{
    if (!from)
        return;
    // The cast yields null for a dialog or any other top-level widget that is not a MainWindow,
    // and the message is then dropped.
    if (auto* window = qobject_cast<MainWindow*>(from->window()))
        window->set_status(message);
}

// --- NavButton ---------------------------------------------------------------------------------

NavButton::NavButton(const QString& emoji, const QString& label, QWidget* parent)
    : QPushButton(parent), _full_label(emoji + QStringLiteral("  ") + label), _emoji(emoji)
{
    set_collapsed(false);
    // The label stays reachable as a tooltip while the collapsed button shows the emoji alone.
    setToolTip(label);
    setCheckable(true);
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void NavButton::set_collapsed(bool collapsed)
{
    // A QPushButton treats an ampersand in its text as a mnemonic marker, so the text is escaped
    // to show it literally.
    setText(escape_ampersands(collapsed ? _emoji : _full_label)); // "Gigs & Booking"
}

// --- Sidebar -----------------------------------------------------------------------------------

Sidebar::Sidebar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Sidebar"));
    setFixedWidth(config::SIDEBAR_WIDTH);
    // Set from the start so that style sheet rules selecting on this property already match at the
    // first polish.
    setProperty("collapsed", false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _header = new QLabel(HEADER_EXPANDED, this);
    _header->setObjectName(QStringLiteral("SidebarHeader"));
    _header->setFixedHeight(56);
    _header->setAlignment(Qt::AlignCenter);
    QFont font = _header->font();
    font.setPointSize(13);
    font.setBold(true);
    _header->setFont(font);
    layout->addWidget(_header);
    layout->addWidget(make_line(QFrame::HLine, QStringLiteral("SidebarDivider"), this));
    layout->addSpacing(6);

    // Shared by both loops below. Each button is stored under its section key, and its click goes
    // to _on_clicked with the key captured by value.
    const auto add_entry = [&](const Section& section) {
        auto* button = new NavButton(section.emoji, _(section.label_key), this);
        button->setObjectName(QStringLiteral("NavButton"));
        button->setProperty("section", section.key);
        _buttons[section.key] = button;
        const QString key = section.key;
        connect(button, &QPushButton::clicked, this, [this, key] { _on_clicked(key); });
        layout->addWidget(button);
    };
    // Two passes over the same list: every section except settings goes above the stretch, so
    // settings alone sits below the divider at the bottom.
    for (const Section& section : sections())
        if (section.key != QLatin1String("settings"))
            add_entry(section);
    layout->addStretch(1);
    layout->addWidget(make_line(QFrame::HLine, QStringLiteral("SidebarDivider"), this));
    for (const Section& section : sections())
        if (section.key == QLatin1String("settings"))
            add_entry(section);

    _collapse_btn = new QPushButton(QStringLiteral("◀"), this);
    _collapse_btn->setObjectName(QStringLiteral("CollapseBtn"));
    _collapse_btn->setFixedHeight(32);
    _collapse_btn->setCursor(Qt::PointingHandCursor);
    connect(_collapse_btn, &QPushButton::clicked, this, &Sidebar::toggle_collapse);
    layout->addWidget(_collapse_btn);
}

NavButton* Sidebar::button(const QString& key) const
{
    const auto it = _buttons.find(key);
    // Unknown keys give nullptr, and sidebar_alias relies on this to ignore keys that have no
    // entry.
    return it == _buttons.end() ? nullptr : it->second;
}

QString Sidebar::marked() const
{
    // mark keeps at most one entry checked, so the first checked entry found is the only one; with
    // none checked the result is an empty string.
    for (const auto& [key, button] : _buttons)
        if (button->isChecked())
            return key;
    return {};
}

void Sidebar::mark(const QString& key)
{
    // Every entry is set, so all the others are unchecked; a key with no entry unchecks them all.
    for (const auto& [k, button] : _buttons)
        button->setChecked(k == key);
}

void Sidebar::select(const QString& key)
{
    mark(key);
    // Unlike mark, this emits, so the window's _show_page switches the page; the constructor uses
    // it to show the first section.
    Q_EMIT nav_clicked(key);
}

void Sidebar::_on_clicked(const QString& key)
{
    // Clicking a checkable button that is already checked unchecks it. Marking here checks it
    // again and clears the rest.
    mark(key);
    const auto handler = _handlers.find(key);
    if (handler != _handlers.end()) {
        // An installed handler replaces the signal. guarded catches anything the handler throws
        // and shows it in an error box over this window.
        guarded(window(), handler->second);
        return;
    }
    Q_EMIT nav_clicked(key);
}

void Sidebar::set_click_handler(const QString& key, std::function<void()> handler)
{
    // A key without a button is dropped, and a second call for the same key replaces the earlier
    // handler.
    if (_buttons.count(key))
        _handlers[key] = std::move(handler);
}

void Sidebar::toggle_collapse()
{
    _collapsed = !_collapsed;
    const int width = _collapsed ? config::SIDEBAR_COLLAPSED_WIDTH : config::SIDEBAR_WIDTH;
    setFixedWidth(width);
    _header->setText(_collapsed ? HEADER_COLLAPSED : HEADER_EXPANDED);
    _collapse_btn->setText(_collapsed ? QStringLiteral("▶") : QStringLiteral("◀"));
    // The style sheets centre the glyphs of a collapsed sidebar through this property.
    setProperty("collapsed", _collapsed);
    for (const auto& [key, button] : _buttons) {
        // Each button gets the same fixed width so none keeps the old width after a switch.
        button->setFixedWidth(width);
        button->set_collapsed(_collapsed);
        // Style sheet rules that select on a dynamic property are not re-evaluated on their own
        // when the property changes. Unpolish and polish make each button pick up the rules for
        // the new state.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// --- PlaceholderView ---------------------------------------------------------------------------

PlaceholderView::PlaceholderView(const QString& title, QWidget* parent) : QWidget(parent), _title(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    // Both strings are HTML-escaped before they go into the rich-text label, so a title containing
    // "<" or "&" shows as plain text.
    auto* label = new QLabel(QStringLiteral("<h2>%1</h2><p style=\"color:#888\">%2</p>")
                                 .arg(title.toHtmlEscaped(), _("placeholder_soon").toHtmlEscaped()),
                             this);
    label->setObjectName(QStringLiteral("PlaceholderLabel"));
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignCenter);
}

// --- MainWindow --------------------------------------------------------------------------------

MainWindow::MainWindow()
{
    setWindowTitle(config::APP_NAME + QLatin1Char(' ') + config::APP_VERSION);
    setMinimumSize(config::WINDOW_MIN_WIDTH, config::WINDOW_MIN_HEIGHT);
    // The start size where the screen holds it; on a smaller screen the window opens inside the
    // screen's free area, its frame included, and a screen smaller than the minimum size lowers
    // the minimum, instead of the window reaching past the screen's edges.
    keep_on_screen(this);
    const QSize wanted(config::WINDOW_DEFAULT_WIDTH, config::WINDOW_DEFAULT_HEIGHT);
    const QSize room = window_room(screen());
    resize(size_within(wanted, minimumSize(), room));
    // The window moves to the top-left of the available area whenever the wanted size exceeds the
    // room in either direction, even if the other direction fits.
    if (screen() && (wanted.width() > room.width() || wanted.height() > room.height()))
        move(screen()->availableGeometry().topLeft());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _topbar = new Topbar(central);
    outer->addWidget(_topbar);
    outer->addWidget(make_line(QFrame::HLine, QStringLiteral("TopbarDivider"), central));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _sidebar = new Sidebar(central);
    // Connected before the pages exist and before the select call at the end, so the first
    // selection already reaches _show_page.
    connect(_sidebar, &Sidebar::nav_clicked, this, &MainWindow::_show_page);
    body->addWidget(_sidebar);
    body->addWidget(make_line(QFrame::VLine, QStringLiteral("SidebarDivider"), central));
    _stack = new QStackedWidget(central);
    _stack->setObjectName(QStringLiteral("PageStack"));
    body->addWidget(_stack, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    // One placeholder per section, in sections() order, registered under its key so that
    // _show_page and replace_view can find it.
    for (const Section& section : sections()) {
        auto* page = new PlaceholderView(section.emoji + QLatin1Char(' ') + _(section.label_key), _stack);
        _stack->addWidget(page);
        _views.insert(section.key, page);
    }

    _statusbar = new QStatusBar(this);
    _statusbar->setObjectName(QStringLiteral("AppStatusBar"));
    setStatusBar(_statusbar);
    // set_status writes straight to _statusbar, so the status bar has to exist by this point.
    set_status(_("status_ready"));

    connect(_topbar, &Topbar::theme_requested, this, [this](bool dark) { _load_stylesheet(dark); });
    // The window starts with the dark theme; the top bar's theme_requested switches it later.
    _load_stylesheet(true);
    // Marks the dashboard entry and, through nav_clicked, shows its page.
    _sidebar->select(QStringLiteral("dashboard"));

    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    // With window context, the shortcut fires while focus is anywhere inside this window,
    // including the pages.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, _topbar, &Topbar::focus_search);
    auto* add = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), this);
    add->setContext(Qt::WindowShortcut);
    connect(add, &QShortcut::activated, _topbar, &Topbar::trigger_quick_add);
}

void MainWindow::replace_view(const QString& key, QWidget* widget)
{
    if (!widget)
        return;
    QWidget* old = _views.value(key);
    // The index is -1 when nothing is registered under the key, or when the registered widget is
    // no longer in the stack; the new widget is then appended.
    const int index = old ? _stack->indexOf(old) : -1;
    if (index < 0) {
        _stack->addWidget(widget);
    } else {
        const bool was_current = _stack->currentIndex() == index;
        // Inserting at the old page's index keeps the section order: replacing index 2 puts the
        // new widget at 2 and pushes the old page to 3. The insert leaves the old page current, so
        // without was_current removing it would show a neighbour.
        _stack->insertWidget(index, widget);
        _stack->removeWidget(old);
        // Deletion waits for the event loop, so a call still running inside the old page can
        // finish first.
        old->deleteLater();
        if (was_current)
            _stack->setCurrentWidget(widget);
    }
    _views.insert(key, widget);
    // The new widget may expose tabs that the placeholder lacked, so an alias registered earlier
    // starts following them here.
    _follow_tabs_of(key);
}

void MainWindow::sidebar_alias(const QString& alias_key, const QString& target_key, int tab_index)
{
    if (!_sidebar->button(alias_key))
        return;
    // Trace of a click: _on_clicked marks the alias. _show_page then marks the target's entry if
    // another tab is current, and setCurrentIndex fires currentChanged, which marks the alias
    // again. If the tab was already current, _show_page has already marked the alias.
    _sidebar->set_click_handler(alias_key, [this, target_key, tab_index] {
        _show_page(target_key);
        // Looked up at click time because the view under target_key may be replaced after the
        // alias is made; a view without tabs just has its page shown.
        if (QTabWidget* tabs = tabs_of(_views.value(target_key)))
            tabs->setCurrentIndex(tab_index);
    });
    _tab_aliases.push_back({alias_key, target_key, tab_index});
    // The target may still be a placeholder without tabs; replace_view repeats this once the real
    // view is in place.
    _follow_tabs_of(target_key);
}

void MainWindow::_follow_tabs_of(const QString& key)
{
    const bool aliased = std::any_of(_tab_aliases.begin(), _tab_aliases.end(),
                                     [&](const TabAlias& alias) { return alias.target_key == key; });
    QTabWidget* tabs = aliased ? tabs_of(_views.value(key)) : nullptr;
    if (!tabs)
        return;
    // Unique: a second alias of the same view adds no second call.
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::_mark_shown_tab, Qt::UniqueConnection);
}

void MainWindow::_mark_shown_tab()
{
    QWidget* shown = _stack->currentWidget();
    for (const TabAlias& alias : _tab_aliases) {
        QWidget* target = _views.value(alias.target_key);
        // Only an alias whose target is the shown page and has tabs decides, and the first one in
        // registration order ends the loop. If alias A stands for tab 1 of view G, then G shown on
        // tab 1 marks A, and G shown on tab 0 marks G's own entry.
        QTabWidget* tabs = target == shown ? tabs_of(target) : nullptr;
        if (!tabs)
            continue;
        _sidebar->mark(tabs->currentIndex() == alias.tab_index ? alias.alias_key : alias.target_key);
        return;
    }
}

void MainWindow::set_status(const QString& message) { _statusbar->showMessage(message); }

void MainWindow::_load_stylesheet(bool dark)
{
    theme::set_dark(dark);
    // The sheets name their images "theme:icons/..." relative to their own folder.
    QDir::setSearchPaths(QStringLiteral("theme"), {theme::styles_dir()});
    // Style sheets cannot colour links in labels: they take the palette's link colour, whose
    // default blue is unreadable on the dark theme's background. Set before the sheet: a widget
    // with a sheet of its own keeps the palette it is polished with, and the sheet polishes anew.
    QPalette palette = QApplication::palette();
    // One colour per theme is used for both visited and unvisited links, so the two look alike.
    const QColor link(dark ? QStringLiteral("#a5b4fc") : QStringLiteral("#4f46e5"));
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, link);
    QApplication::setPalette(palette);
    QFile file(QDir(theme::styles_dir()).filePath(dark ? QStringLiteral("dark.qss") : QStringLiteral("light.qss")));
    // A missing or unreadable file leaves the previous sheet in place, but the palette change
    // above still applies.
    if (file.exists() && file.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(file.readAll()));
    update();
}

void MainWindow::_show_page(const QString& key)
{
    // An unknown key leaves both the shown page and the sidebar mark as they were.
    if (QWidget* page = _views.value(key)) {
        _stack->setCurrentWidget(page);
        // Runs after the switch so that it sees the new current page; for a page without an alias
        // it changes nothing and the caller's mark stands.
        _mark_shown_tab();
    }
}

} // namespace ui
