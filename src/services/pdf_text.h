#pragma once

// The text of the documents' paragraphs, for the page frame (pdf_frame.cpp): the small markup read
// into characters with the faces, sizes and colours of their runs, the font each character is
// printed in (the first of font_families() that has it, or a replacement mark), the laid-out text
// that a paragraph draws, and the widths that tables fit their columns to.

#include "services/pdf_frame.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;

namespace pdf_text {

using pdf_frame::Paragraph;
using pdf_frame::Style;

/// A run's face: the text faces of font_families() (kMainFaces), or one family of that list by
/// its index, for characters the text faces lack.
inline constexpr int kMainFaces = -1;

/// How one character of a paragraph is set.
struct RunState {
    bool bold = false;
    bool italic = false;
    std::optional<double> size;
    QColor color; // invalid: the style's colour
    int face = kMainFaces;
    bool operator==(const RunState&) const = default;
};

struct ParsedText {
    QString text;
    std::vector<RunState> states; // one per UTF-16 unit of `text`
};

/// The characters of `markup` with their runs: tags applied, entities read, white space
/// collapsed (unless `keep_blanks`), trailing blanks dropped, and each character given the face
/// that prints it; a character no face has is replaced by the mark U+FFFD.
ParsedText parse(const QString& markup, bool keep_blanks);

/// A font of the documents: `families` in order, `size` points, outlines without hinting.
QFont make_font(const QStringList& families, double size, bool bold, bool italic);

/// `text` laid out for `device` with the fonts and colours of its runs, not yet broken into lines.
std::shared_ptr<QTextLayout> make_layout(const ParsedText& text, const Style& style, QPaintDevice* device);

/// The width of a text's longest line set on one line.
double natural_width(const ParsedText& text, const Style& style, QPaintDevice* device);

/// The widest a narrow character prints, in ems of its size.
inline constexpr double kNarrowGlyph = 1.05;

/// True when `c` prints at most kNarrowGlyph ems wide in every face of the documents (regular,
/// bold, italic, in whatever face prints it, or as the replacement mark), measured on `device`
/// the first time it is asked for (the documents' devices all measure alike). Only Latin-1 and
/// the punctuation, super- and subscripts and currency signs of U+2000 to U+20CF are measured
/// (their widths add up as they are set); any other character is not narrow.
bool narrow_glyph(QChar c, QPaintDevice* device);

/// Widths of paragraphs and of their words, measured on one device, with the measurements of
/// texts that look alike (the same letters, any digits: all digits of the faces are equally
/// wide) kept, so that a table of many rows needs few.
class Widths {
  public:
    explicit Widths(QPaintDevice* device) : _device(device) {}

    /// The width of the paragraph's longest line set unbroken.
    double unbroken(const Paragraph& paragraph);
    /// The width of the paragraph's widest word; 0 when every word is surely narrower than
    /// `room`, which is then not measured.
    double widest_word(const Paragraph& paragraph, double room);

  private:
    double measured(const ParsedText& text, const Style& style);

    QPaintDevice* _device;
    QHash<QString, double> _known;
};

} // namespace pdf_text
