#include "ui/topbar.h"

#include "config.h"
#include "i18n.h"
#include "platform/errors.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/update_check.h"
#include "ui/widgets/blocks.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cerrno>

using i18n::_;

namespace ui {
namespace {

constexpr int ROLE_TYPE = Qt::UserRole;
constexpr int ROLE_ID = Qt::UserRole + 1;
constexpr int SEARCH_DEBOUNCE_MS = 350;
constexpr int MIN_QUERY = 2;
constexpr int POPUP_ROW_HEIGHT = 32;
constexpr int POPUP_MAX_LIST_HEIGHT = 400;

// The popup is a window of its own outside the window's style sheet: it names the same fonts
// (colour emoji before the monochrome fallbacks) and the same scroll bars.
const char* const POPUP_COMMON = R"(
#SearchPopup QListWidget {
    font-family: "Inter", "Segoe UI", "SF Pro Text", "Helvetica Neue", "Noto Sans", "Cantarell",
                 "Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji", "DejaVu Sans";
}
#SearchPopup QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
#SearchPopup QScrollBar::handle:vertical { border-radius: 3px; min-height: 24px; }
#SearchPopup QScrollBar::add-line, #SearchPopup QScrollBar::sub-line { width: 0; height: 0; }
#SearchPopup QScrollBar::add-page, #SearchPopup QScrollBar::sub-page { background: transparent; }
)";

const char* const POPUP_DARK = R"(
#SearchPopup { background: #181825; border: 1px solid #313244; border-radius: 6px; }
#SearchPopup QListWidget { border: none; background: transparent; color: #cdd6f4; }
#SearchPopup QListWidget::item { padding: 6px 10px; border-bottom: 1px solid #26263a; }
#SearchPopup QListWidget::item:selected { background: #2a2a3e; color: #89b4fa; }
#SearchPopup QScrollBar::handle:vertical { background: #343b52; }
#SearchPopup QScrollBar::handle:vertical:hover { background: #4a5270; }
)";

const char* const POPUP_LIGHT = R"(
#SearchPopup { background: white; border: 1px solid #c5cae9; border-radius: 6px; }
#SearchPopup QListWidget { border: none; background: transparent; }
#SearchPopup QListWidget::item { padding: 6px 10px; border-bottom: 1px solid #f0f0f0; }
#SearchPopup QListWidget::item:selected { background: #e8eaf6; color: #1a237e; }
#SearchPopup QScrollBar::handle:vertical { background: #c9cede; }
#SearchPopup QScrollBar::handle:vertical:hover { background: #aab1c6; }
)";

bool is_result_row(const QListWidgetItem* item)
{
    return item && item->data(ROLE_TYPE).isValid() && item->data(ROLE_ID).isValid();
}

QPushButton* make_button(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString language_file() { return QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")); }

// The language the language file now names; empty when it cannot be read.
QString stored_language()
{
    QFile file(language_file());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("lang")).toString();
}

// Why the language file cannot be written, as far as the file system tells; empty when it does
// not tell.
QString language_file_problem()
{
    QSaveFile probe(language_file());
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly)) {
        const int error = errno;
        return i18n::reason_text(platform::reason_from_file_device(probe, error));
    }
    probe.cancelWriting();
    return {};
}

} // namespace

// --- SearchPopup -------------------------------------------------------------------------------

// A tool window that never activates: the keyboard stays with the search field, so letters typed
// while the results show reach the field. A popup-type window would take every key until closed.
SearchPopup::SearchPopup()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("SearchPopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    _list = new QListWidget(this);
    _list->setMinimumWidth(420);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setMouseTracking(true);
    layout->addWidget(_list);
    // A click chooses a result; from the keyboard the field's Return does (choose_current).
    connect(_list, &QListWidget::itemClicked, this, &SearchPopup::_on_item_clicked);
}

void SearchPopup::show_results(const std::vector<SearchResult>& results)
{
    setStyleSheet(QString::fromUtf8(POPUP_COMMON) + QString::fromUtf8(theme::is_dark() ? POPUP_DARK : POPUP_LIGHT));
    // A refresh keeps the row marked from the keyboard when it is found again.
    const QListWidgetItem* marked = _list->currentItem();
    const QVariant marked_type = marked ? marked->data(ROLE_TYPE) : QVariant();
    const QVariant marked_id = marked ? marked->data(ROLE_ID) : QVariant();
    _list->clear();
    if (results.empty()) {
        auto* item = new QListWidgetItem(_("search_no_results"), _list);
        item->setFlags(Qt::NoItemFlags);
        item->setForeground(QColor(QStringLiteral("#aaa")));
    } else {
        QString previous_type;
        bool first = true;
        for (const SearchResult& result : results) {
            if (first || result.type_key != previous_type) {
                auto* header = new QListWidgetItem(Topbar::section_label(result.type_key), _list);
                header->setFlags(Qt::ItemIsEnabled);
                QFont font = header->font();
                font.setBold(true);
                font.setPointSize(8);
                header->setFont(font);
                header->setForeground(QColor(QStringLiteral("#888")));
                previous_type = result.type_key;
                first = false;
            }
            auto* row = new QListWidgetItem(QStringLiteral("  ") + result.text, _list);
            row->setData(ROLE_TYPE, result.type_key);
            row->setData(ROLE_ID, result.id);
        }
    }
    _list->setCurrentRow(-1);
    for (int i = 0; marked_type.isValid() && i < _list->count(); ++i) {
        const QListWidgetItem* item = _list->item(i);
        if (item->data(ROLE_TYPE) == marked_type && item->data(ROLE_ID) == marked_id) {
            _list->setCurrentRow(i);
            break;
        }
    }
    // The list may grow to 32 px per row plus 8 px, at most 400 px; within that it is exactly as
    // tall as its rows, so one or two rows leave no empty band under them.
    const int cap = std::min(POPUP_ROW_HEIGHT * _list->count() + 8, POPUP_MAX_LIST_HEIGHT);
    _list->ensurePolished();
    int rows = 0;
    for (int i = 0; i < _list->count(); ++i)
        rows += _list->sizeHintForRow(i);
    const int height = std::min(rows + 2 * _list->frameWidth(), cap);
    _list->setMaximumHeight(cap);
    _list->setMinimumHeight(height);
    // The layout takes the new limits at once (a long list before must not leave its height),
    // with the border of the style sheet counted.
    ensurePolished();
    layout()->activate();
    resize(width(), minimumSizeHint().height());
    _list->scrollToTop();
}

void SearchPopup::set_anchor(QWidget* anchor) { _anchor = anchor; }

void SearchPopup::place()
{
    if (!_anchor)
        return;
    // As wide as the field (the list needs its 420 px at least), at the field's bottom-left
    // corner, tied to the field's window so that it stays above it.
    resize(std::max(_anchor->width(), minimumSizeHint().width()), height());
    move(_anchor->mapToGlobal(QPoint(0, _anchor->height())));
    winId(); // creates the window handle
    windowHandle()->setTransientParent(_anchor->window()->windowHandle());
}

bool SearchPopup::move_current(int step)
{
    int row = _list->currentRow();
    for (row += step; row >= 0 && row < _list->count(); row += step) {
        if (is_result_row(_list->item(row))) {
            _list->setCurrentRow(row);
            return true;
        }
    }
    if (step < 0 && _list->currentRow() >= 0) {
        // Up from the first result goes back to the field alone.
        _list->setCurrentRow(-1);
        _list->scrollToTop();
        return true;
    }
    return false;
}

bool SearchPopup::choose_current() { return _choose(_list->currentItem()); }

void SearchPopup::_on_item_clicked(QListWidgetItem* item) { _choose(item); }

bool SearchPopup::_choose(QListWidgetItem* item)
{
    if (!is_result_row(item))
        return false; // header and no-results rows
    const QString type = item->data(ROLE_TYPE).toString();
    const qint64 id = item->data(ROLE_ID).toLongLong();
    hide();
    Q_EMIT result_selected(type, id);
    return true;
}

bool SearchPopup::_inside(const QObject* object, const QWidget* widget) const
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == widget)
            return true;
    return false;
}

void SearchPopup::showEvent(QShowEvent* event)
{
    // While it shows, every press in the program is looked at: one outside the popup and its
    // field closes it, as a click outside a menu does.
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

void SearchPopup::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool SearchPopup::event(QEvent* event)
{
    // Some window systems activate a new window whatever it asks for: the activation goes back
    // to the field's window at once, and keys that reach the popup meanwhile go on to the field.
    if (event->type() == QEvent::WindowActivate && _anchor) {
        _anchor->window()->activateWindow();
        return true;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && _anchor) {
        QCoreApplication::sendEvent(_anchor, event);
        return true;
    }
    return QFrame::event(event);
}

bool SearchPopup::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        if (watched->isWidgetType() && !_inside(watched, this) && !(_anchor && _inside(watched, _anchor)))
            hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // It stands at the field's corner and goes along when the window moves or resizes.
        if (_anchor && watched == _anchor->window())
            place();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (_anchor && watched == _anchor->window())
            hide();
        break;
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            hide();
        break;
    default:
        break;
    }
    return false;
}

// --- HelpDialog --------------------------------------------------------------------------------

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent)
{
    keep_on_screen(this);
    setWindowTitle(_("help_title"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("<h2>%1</h2>").arg(_("help_heading").toHtmlEscaped()), this);
    heading->setTextFormat(Qt::RichText);
    layout->addWidget(heading);

    // The accent colour; on the dark theme its readable counterpart.
    const auto link = [](const QString& href, const QString& text) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
            .arg(href.toHtmlEscaped(), theme::readable_text_name(QStringLiteral("#6366f1")), text.toHtmlEscaped());
    };
    const auto paragraph = [](const QString& label, const QString& value) {
        return QStringLiteral("<p><b>%1</b>: %2</p>").arg(label.toHtmlEscaped(), value);
    };
    QString html;
    html += paragraph(_("help_website"), link(config::WEBSITE_URL, QUrl(config::WEBSITE_URL).host()));
    html += paragraph(_("help_contact"),
                      link(QStringLiteral("mailto:") + config::CONTACT_EMAIL, config::CONTACT_EMAIL));
    const QString manual = i18n::current() == QLatin1String("en") ? config::MANUAL_URL_EN : config::MANUAL_URL_DE;
    if (!manual.isEmpty())
        html += paragraph(_("help_manual_lbl"), link(manual, _("help_manual")));
    html += QStringLiteral("<p style=\"color:#888\">%1 %2</p>")
                .arg(config::APP_NAME.toHtmlEscaped(), config::APP_VERSION.toHtmlEscaped());
    auto* body = new QLabel(html, this);
    body->setObjectName(QStringLiteral("HelpText"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setOpenExternalLinks(true);
    body->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(body);

    auto* close = new QPushButton(_("common_close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// --- Topbar ------------------------------------------------------------------------------------

QString Topbar::section_label(const QString& type_key)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("contact"), QStringLiteral("sec_contacts")},
        {QStringLiteral("gig"), QStringLiteral("sec_gigs")},
        {QStringLiteral("invoice"), QStringLiteral("sec_invoices")},
        {QStringLiteral("open_action"), QStringLiteral("sec_open_action")},
        {QStringLiteral("activity"), QStringLiteral("sec_activity")},
    };
    const auto it = keys.constFind(type_key);
    return it == keys.constEnd() ? type_key : _(*it);
}

Topbar::Topbar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Topbar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("GlobalSearch"));
    _search->setPlaceholderText(_("search_placeholder"));
    _search->setMinimumWidth(300);
    _search->setMaximumWidth(500);
    _search->setClearButtonEnabled(true);
    // The field takes the free space first, up to its 500 px; the stretch takes the rest.
    layout->addWidget(_search, 1);
    layout->addStretch(0);

    _notif_btn = make_button(QStringLiteral("🔔"), _("tb_notifications"), this);
    _notif_btn->setObjectName(QStringLiteral("NotifBtn"));
    _notif_btn->setFixedSize(36, 36);
    layout->addWidget(_notif_btn);

    _theme_btn = make_button(QStringLiteral("☀️"), _("tb_theme_tip"), this);
    _theme_btn->setObjectName(QStringLiteral("ThemeBtn"));
    _theme_btn->setFixedSize(36, 36);
    layout->addWidget(_theme_btn);

    _lang_combo = new ChoiceBox(this);
    _lang_combo->addItem(QStringLiteral("🌐 DE"), QStringLiteral("de"));
    _lang_combo->addItem(QStringLiteral("🌐 EN"), QStringLiteral("en"));
    _lang_combo->setCurrentIndex(std::max(0, _lang_combo->findData(i18n::current())));
    _lang_combo->setFixedSize(84, 34);
    _lang_combo->view()->setMinimumWidth(96);
    _lang_combo->setToolTip(_("lang_tip"));
    _lang_combo->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_lang_combo);

    _add_btn = make_button(_("tb_new"), _("tb_new_tip"), this);
    _add_btn->setObjectName(QStringLiteral("QuickAddBtn"));
    _add_btn->setFixedHeight(34);
    layout->addWidget(_add_btn);

    _update_btn = make_button(_("tb_update"), _("tb_update_tip"), this);
    _update_btn->setFixedHeight(34);
    layout->addWidget(_update_btn);

    _help_btn = make_button(_("tb_help"), _("tb_help_tip"), this);
    _help_btn->setFixedHeight(34);
    layout->addWidget(_help_btn);

    _profile_btn = make_button(_("tb_profile"), _("tb_profile_tip"), this);
    _profile_btn->setFixedHeight(34);
    layout->addWidget(_profile_btn);

    _search_popup = new SearchPopup;
    _search_popup->set_anchor(_search);
    _search_popup->hide();
    _search->installEventFilter(this);

    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(SEARCH_DEBOUNCE_MS);
    _search_timer->setTimerType(Qt::PreciseTimer);

    connect(_search, &QLineEdit::textChanged, this, &Topbar::_on_text_changed);
    connect(_search, &QLineEdit::returnPressed, this, &Topbar::_run_search);
    connect(_search_timer, &QTimer::timeout, this, &Topbar::_run_search);
    connect(_search_popup, &SearchPopup::result_selected, this, &Topbar::_on_result_selected);
    connect(_theme_btn, &QPushButton::clicked, this, &Topbar::_toggle_theme);
    connect(_lang_combo, &QComboBox::activated, this, &Topbar::_on_lang_activated);
    connect(_add_btn, &QPushButton::clicked, this, &Topbar::trigger_quick_add);
    connect(_update_btn, &QPushButton::clicked, this, &Topbar::_start_update_check);
    connect(this, &Topbar::_update_checked, this, &Topbar::_on_update_checked);
    connect(_help_btn, &QPushButton::clicked, this, &Topbar::_show_help);
    connect(_profile_btn, &QPushButton::clicked, this, &Topbar::profile_clicked);
}

Topbar::~Topbar()
{
    // A running check is aborted and waited for before the signals it would emit lose their
    // receiver.
    for (auto* thread : findChildren<update_check::UpdateCheckThread*>(Qt::FindDirectChildrenOnly)) {
        thread->disconnect(this);
        delete thread;
    }
    delete _search_popup;
}

void Topbar::set_search_fn(SearchFunction fn) { _search_fn = std::move(fn); }

void Topbar::register_quick_add(const QString& key, std::function<void()> callback)
{
    _quick_add_callbacks[key] = std::move(callback);
}

void Topbar::focus_search()
{
    _search->setFocus(Qt::ShortcutFocusReason);
    _search->selectAll();
}

QMenu* Topbar::build_quick_add_menu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const std::pair<const char*, const char*> entries[] = {
        {"kontakt", "qa_contact"}, {"gig", "qa_gig"}, {"rechnung", "qa_invoice"}, {"angebot", "qa_offer"}};
    for (const auto& [key, label] : entries) {
        QAction* action = menu->addAction(escape_ampersands(_(label)));
        const QString name = QString::fromUtf8(key);
        action->setData(name);
        const auto it = _quick_add_callbacks.find(name);
        if (it == _quick_add_callbacks.end() || !it->second) {
            action->setEnabled(false);
            continue;
        }
        const std::function<void()> callback = it->second;
        connect(action, &QAction::triggered, this, [this, callback] { guarded(window(), callback); });
    }
    return menu;
}

void Topbar::trigger_quick_add()
{
    QMenu* menu = build_quick_add_menu(this);
    menu->exec(_add_btn->mapToGlobal(QPoint(0, _add_btn->height())));
    // The chosen entry's callback has run inside exec(); the menu goes with the next event cycle.
    menu->deleteLater();
}

bool Topbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search) {
        if (event->type() == QEvent::KeyPress && _on_search_key(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusOut)
            _on_search_focus_out(static_cast<QFocusEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// The keys the field passes to the result list; true when the key was used up.
bool Topbar::_on_search_key(QKeyEvent* event)
{
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const bool open = _search_popup->isVisible();
    switch (event->key()) {
    case Qt::Key_Down:
        if (open)
            _search_popup->move_current(1);
        else
            _run_search(); // brings back the results of what the field holds
        return true;
    case Qt::Key_Up:
        if (!open)
            return false;
        _search_popup->move_current(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a marked row Return chooses it; otherwise it searches at once (returnPressed).
        return open && _search_popup->choose_current();
    case Qt::Key_Escape:
        // Closes the popup and drops a pending search, which would bring it back.
        if (!open && !_search_timer->isActive())
            return false;
        _search_timer->stop();
        _search_popup->hide();
        return true;
    default:
        return false;
    }
}

void Topbar::_on_search_focus_out(QFocusEvent* event)
{
    // The field's own context menu does not leave it; neither does an activation of the popup
    // by a window system that activates every new window (the popup hands it back).
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (event->reason() == Qt::ActiveWindowFocusReason &&
        (QApplication::activeWindow() == _search_popup || _search_popup->geometry().contains(QCursor::pos())))
        return;
    _search_timer->stop();
    _search_popup->hide();
}

void Topbar::_on_text_changed(const QString& text)
{
    if (text.size() >= MIN_QUERY) {
        _search_timer->start();
    } else {
        _search_timer->stop();
        _search_popup->hide();
    }
}

void Topbar::_run_search()
{
    const QString query = _search->text().trimmed();
    if (query.size() < MIN_QUERY || !_search_fn)
        return;
    guarded(window(), [&] {
        const std::vector<SearchResult> results = _search_fn(query);
        _search_popup->show_results(results);
        _search_popup->place();
        _search_popup->show();
        _search_popup->raise();
    });
}

void Topbar::_on_result_selected(const QString& type_key, qint64 obj_id)
{
    _search->clear();
    Q_EMIT search_navigate(type_key, obj_id);
}

void Topbar::_toggle_theme()
{
    _dark_mode = !_dark_mode;
    _theme_btn->setText(_dark_mode ? QStringLiteral("☀️") : QStringLiteral("🌙"));
    Q_EMIT theme_requested(_dark_mode);
}

void Topbar::_on_lang_activated(int index)
{
    const QString lang = _lang_combo->itemData(index).toString();
    const QString previous = i18n::current();
    if (lang.isEmpty() || lang == previous)
        return;
    guarded(window(), [&] {
        i18n::save_lang(lang);
        if (stored_language() == lang) {
            prompter().information(window(), _("lang_restart_title"), _("lang_restart_msg"));
            return;
        }
        // The choice did not reach the disk: it would be lost at the restart the notice asks
        // for, so the running program goes back to the language it had and says why.
        const QString problem = language_file_problem();
        i18n::save_lang(previous);
        _lang_combo->setCurrentIndex(std::max(0, _lang_combo->findData(previous)));
        prompter().critical(window(), _("set_error"),
                            _("lang_save_failed", {{"path", QDir::toNativeSeparators(language_file())},
                                                   {"error", problem.isEmpty() ? _("lang_write_unknown") : problem}}));
    });
}

void Topbar::_start_update_check()
{
    if (_update_thread)
        return;
    _update_btn->setEnabled(false);
    auto* thread = new update_check::UpdateCheckThread(update_check::default_request(), this);
    // Queued into the GUI thread, where the failure gets its text in the active language.
    connect(thread, &update_check::UpdateCheckThread::checked, this, [this](const update_check::Result& result) {
        Q_EMIT _update_checked(result.ok, result.ok ? result.info : update_check::failure_text(result), result.page);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    _update_thread = thread;
    thread->start();
}

void Topbar::_on_update_checked(bool ok, const QString& info, const QString& dl_url)
{
    _update_thread = nullptr; // it deletes itself once its thread has ended
    _update_btn->setEnabled(true);
    guarded(window(), [&] {
        if (!ok) {
            prompter().warning(window(), _("upd_fail_title"), _("upd_fail_msg", {{"err", info}}));
            return;
        }
        if (!update_check::is_newer(info, config::APP_VERSION)) {
            prompter().information(window(), _("upd_none_title"), _("upd_none_msg", {{"ver", config::APP_VERSION}}));
            return;
        }
        const auto answer = prompter().question(window(), _("upd_avail_title"),
                                                _("upd_avail_msg", {{"cur", config::APP_VERSION}, {"new", info}}),
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        const QUrl page(dl_url);
        if (answer == QMessageBox::Yes && !dl_url.isEmpty() && page.scheme() == QLatin1String("https"))
            prompter().open_url(page);
    });
}

void Topbar::_show_help()
{
    HelpDialog dialog(window());
    dialog.exec();
}

} // namespace ui
