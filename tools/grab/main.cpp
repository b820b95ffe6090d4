// tarvello-grab: renders the shell into PNG files so that its look can be checked after a change.
//
//   tarvello-grab [--out DIR] [--lang de|en] [--width W --height H]
//
// Without QT_QPA_PLATFORM it draws offscreen on a 1920 x 1200 screen (the offscreen platform's
// own screen is smaller than the window, and menus would be pushed aside to fit it).
// For each theme it writes the window with the search popup open (two result rows, then a long
// list that scrolls) over a collapsed and an expanded sidebar, and the open quick-add menu. The
// popup and the menu are windows of their own: they are painted onto the window's picture at the
// place they take on the screen. It runs in a temporary HOME and touches no user data.

#include "config.h"
#include "i18n.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/topbar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QEventLoop>

#include <cstdio>

namespace {

std::vector<ui::SearchResult> two_rows()
{
    return {{QStringLiteral("contact"), QStringLiteral("Anna Müller (Club Kater)"), 1}};
}

std::vector<ui::SearchResult> many_rows()
{
    std::vector<ui::SearchResult> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("contact"), QStringLiteral("Anna %1 (Agentur Süd)").arg(i), i});
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("gig"), QStringLiteral("Sommerfest %1  ·  0%1.07.2027").arg(i), i});
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("invoice"), QStringLiteral("RE-2027-00%1  ·  Anna %1").arg(i), i});
    rows.push_back({QStringLiteral("open_action"), QStringLiteral("➤ Vertrag schicken"), 0});
    return rows;
}

// The window's picture with the given top-level windows painted where they stand on the screen.
QImage compose(QWidget* window, const std::vector<QWidget*>& overlays)
{
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QWidget* overlay : overlays)
        if (overlay && overlay->isVisible())
            painter.drawPixmap(overlay->mapToGlobal(QPoint(0, 0)) - origin, overlay->grab());
    return image;
}

bool save(const QImage& image, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(path));
    return true;
}

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// A key pressed and released on `target`, as the keyboard would deliver it.
void key(QWidget* target, int code, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void type(QWidget* target, const QString& text)
{
    for (const QChar c : text)
        key(target, c.toUpper().unicode(), QString(c));
}

void open_popup(ui::MainWindow& window, const std::vector<ui::SearchResult>& results, const QString& query)
{
    ui::Topbar* bar = window.topbar();
    bar->set_search_fn([results](const QString&) { return results; });
    bar->search_field()->clear();
    bar->focus_search();
    type(bar->search_field(), query);
    key(bar->search_field(), Qt::Key_Return, QStringLiteral("\r"));
    settle();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toUtf8());
    config::init();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screens = QDir(home.path()).filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"screens": [{"name": "grab", "x": 0, "y": 0, "width": 1920, "height": 1200,
                            "logicalDpi": 96, "dpr": 1}]})") < 0)
            return 1;
        file.close();
        qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(screens).toUtf8());
    }

    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption out_opt(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                     QStringLiteral("dir"), QStringLiteral("grabs"));
    const QCommandLineOption lang_opt(QStringLiteral("lang"), QStringLiteral("de or en."), QStringLiteral("lang"),
                                      QStringLiteral("de"));
    const QCommandLineOption width_opt(QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
                                       QString::number(config::WINDOW_MIN_WIDTH));
    const QCommandLineOption height_opt(QStringLiteral("height"), QStringLiteral("Window height."),
                                        QStringLiteral("px"), QStringLiteral("800"));
    parser.addOptions({out_opt, lang_opt, width_opt, height_opt});
    parser.process(app);
    const QString out = parser.value(out_opt);
    QDir().mkpath(out);
    i18n::save_lang(parser.value(lang_opt));

    ui::MainWindow window;
    window.resize(parser.value(width_opt).toInt(), parser.value(height_opt).toInt());
    window.show();
    settle();

    bool ok = true;
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        if (window.topbar()->dark_mode() != dark)
            window.topbar()->theme_button()->click();
        settle();

        window.sidebar()->toggle_collapse(); // collapsed
        open_popup(window, two_rows(), QStringLiteral("an"));
        ok &= save(compose(&window, {window.topbar()->search_popup()}), out,
                   QStringLiteral("popup-two-rows-collapsed-%1.png").arg(suffix));
        key(window.topbar()->search_field(), Qt::Key_Down);
        ok &= save(compose(&window, {window.topbar()->search_popup()}), out,
                   QStringLiteral("popup-row-chosen-collapsed-%1.png").arg(suffix));

        window.sidebar()->toggle_collapse(); // expanded
        open_popup(window, many_rows(), QStringLiteral("so"));
        ok &= save(compose(&window, {window.topbar()->search_popup()}), out,
                   QStringLiteral("popup-long-expanded-%1.png").arg(suffix));
        key(window.topbar()->search_field(), Qt::Key_Escape);
        window.topbar()->search_field()->clear();

        window.topbar()->register_quick_add(QStringLiteral("kontakt"), [] {});
        window.topbar()->register_quick_add(QStringLiteral("gig"), [] {});
        QMenu* menu = window.topbar()->build_quick_add_menu(window.topbar());
        const QPushButton* add = window.topbar()->add_button();
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
        settle();
        ok &= save(compose(&window, {menu}), out, QStringLiteral("quick-add-menu-%1.png").arg(suffix));
        menu->close();
        menu->deleteLater();
        settle();
    }
    return ok ? 0 : 1;
}
