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

QString styles_dir() { return styles_override().isEmpty() ? config::STYLES_DIR() : styles_override(); }
void set_styles_dir(const QString& dir) { styles_override() = dir; }

} // namespace theme
