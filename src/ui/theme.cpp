#include "ui/theme.h"

#include "config.h"

namespace theme {
namespace {
// GUI thread only.
bool dark_flag = true;
QString& styles_override()
{
    static QString dir;
    return dir;
}
} // namespace

void set_dark(bool dark) { dark_flag = dark; }
bool is_dark() { return dark_flag; }

QString popup_list_style()
{
    return dark_flag ? QStringLiteral("QListView { background: #222739; color: #e7e9f3; border: 1px solid #2a3044;"
                                      " outline: none; selection-background-color: rgba(99, 102, 241, 0.20);"
                                      " selection-color: #c7cbff; }")
                     : QStringLiteral("QListView { background: #ffffff; color: #1c2033; border: 1px solid #e1e4ee;"
                                      " outline: none; selection-background-color: rgba(99, 102, 241, 0.12);"
                                      " selection-color: #4338ca; }");
}

QString styles_dir() { return styles_override().isEmpty() ? config::STYLES_DIR() : styles_override(); }
void set_styles_dir(const QString& dir) { styles_override() = dir; }

} // namespace theme
