/*
 * Reads the documents' small markup into characters that each carry a run state (bold, italic,
 * size, colour, face), picks for every character outside the main text range the first installed
 * family that prints it, and lays texts out and measures them for the page frame. parse() runs
 * MarkupParser, drops trailing blanks and then assign_faces; make_layout and natural_width take
 * its result; Widths caches measurements by style and by text with digits made zeros. FaceTable
 * and the table inside narrow_glyph are process-wide and shared between threads, guarded by a
 * mutex and by atomics.
 */
#include "services/pdf_text.h"

#include <QMutex>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace pdf_text {

using pdf_frame::font_families;

namespace {

/// A character that no face has: none to print it in.
constexpr int kNoFace = -2;

/// The mark printed for a character that no face has.
constexpr char32_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------------------------
// Markup

std::optional<char32_t> entity_char(const QString& name)
{
    // Named entities are matched exactly and case-sensitively, so "&AMP;" is not read and prints
    // as text.
    static const std::pair<const char*, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00a0'},
    };
    for (const auto& [n, c] : named)
        if (name == QLatin1String(n))
            return c;
    // Numeric references: "#65" is decimal and "#x41" or "#X41" hexadecimal, both giving 'A';
    // zero, values above U+10FFFF and surrogate codes are refused.
    if (name.size() > 1 && name[0] == u'#') {
        bool ok = false;
        const uint code =
            (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            return char32_t(code);
    }
    // On an unknown name the parser prints the '&' as a plain character and goes on after it.
    return std::nullopt;
}

// The value of attribute `name` in a tag's text (quoted with ' or ", or bare).
QString attribute(const QString& tag, const QString& name)
{
    // The search runs on a lowercased copy so the attribute name matches in any case (`name` must
    // be passed lowercase), while the value is cut from the original tag and keeps its case.
    const QString lower = tag.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name, at)) >= 0) {
        // A hit counts only at the start of the tag or after white space, and only when '='
        // follows: looking for "color" in "font bgcolor=red color=blue" skips "bgcolor" and
        // returns "blue".
        const bool starts_word = at == 0 || lower[at - 1].isSpace();
        qsizetype p = at + name.size();
        while (p < tag.size() && tag[p].isSpace())
            ++p;
        if (!starts_word || p >= tag.size() || tag[p] != u'=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < tag.size() && tag[p].isSpace())
            ++p;
        if (p < tag.size() && (tag[p] == u'"' || tag[p] == u'\'')) {
            const QChar quote = tag[p];
            // A quote that is never closed yields the rest of the tag, since mid() with -1 takes
            // everything.
            const qsizetype end = tag.indexOf(quote, p + 1);
            return tag.mid(p + 1, end < 0 ? -1 : end - p - 1);
        }
        // A bare value runs up to the next white space or the end of the tag.
        qsizetype end = p;
        while (end < tag.size() && !tag[end].isSpace())
            ++end;
        return tag.mid(p, end - p);
    }
    return {};
}

// A single pass over the markup that appends each printed UTF-16 unit to _out.text and a copy of
// the current _state to _out.states, so the two always have the same length; a tag changes _state
// and _stack keeps the state that was current before each open tag.
class MarkupParser {
  public:
    explicit MarkupParser(bool keep_blanks = false) : _keep_blanks(keep_blanks) {}

    ParsedText parse(const QString& markup)
    {
        qsizetype i = 0;
        while (i < markup.size()) {
            const QChar c = markup[i];
            if (c == u'<') {
                // A '<' with no later '>', or whose tag is not recognised, prints as a literal '<'
                // and scanning resumes at the next character, so "a < b" stays as written.
                const qsizetype end = markup.indexOf(u'>', i + 1);
                if (end > i && tag(markup.mid(i + 1, end - i - 1))) {
                    i = end + 1;
                    continue;
                }
                put(c);
                ++i;
            } else if (c == u'&') {
                const qsizetype end = markup.indexOf(u';', i + 1);
                // The ';' must be at most ten characters past the '&' (a name of up to nine), so a
                // stray '&' never swallows text up to some distant ';'.
                if (end > i && end - i <= 10) {
                    if (const auto ch = entity_char(markup.mid(i + 1, end - i - 1))) {
                        put_code(*ch);
                        i = end + 1;
                        continue;
                    }
                }
                put(c);
                ++i;
            } else if (c.isSpace() && c != QChar::Nbsp) {
                blank();
                ++i;
            } else {
                put(c);
                ++i;
            }
        }
        // The result is moved out, so each parser serves one parse.
        return std::move(_out);
    }

  private:
    // Handles a tag's inner text; false when it is not one of ours (it then prints as text).
    bool tag(const QString& inner)
    {
        const QString t = inner.trimmed();
        // The name is the first space-separated word, lowercased: "<br/>" gives "br/" and "<br />"
        // gives "br", and both count as a line break.
        const QString name = t.section(u' ', 0, 0).toLower();
        if (name == u"br/" || name == u"br") {
            // The line break gets its own state entry and cancels any pending blank, so the next
            // line never starts with a space.
            _out.text.append(QChar::LineSeparator);
            _out.states.push_back(_state);
            _pending_space = false;
            return true;
        }
        if (name == u"b" || name == u"strong" || name == u"i" || name == u"em" || name == u"font") {
            // Every open tag, font included, pushes the state from before it, so its closing tag
            // can restore exactly that state.
            _stack.push_back({name, _state});
            if (name == u"b" || name == u"strong")
                _state.bold = true;
            else if (name == u"i" || name == u"em")
                _state.italic = true;
            else {
                bool ok = false;
                // A size that is not a number, is zero or less, or is infinite is ignored; a
                // colour that QColor cannot read leaves the inherited colour.
                const double size = attribute(t, QStringLiteral("size")).toDouble(&ok);
                if (ok && size > 0 && std::isfinite(size))
                    _state.size = size;
                const QColor colour(attribute(t, QStringLiteral("color")));
                if (colour.isValid())
                    _state.color = colour;
            }
            return true;
        }
        if (name == u"/b" || name == u"/strong" || name == u"/i" || name == u"/em" || name == u"/font") {
            const QString open = name.mid(1);
            // The close tag restores the state saved by the innermost open tag of the same name
            // and drops that entry and everything opened after it: in "<b><i>x</b>y" both bold and
            // italic end before "y". A close tag with nothing open is consumed and changes
            // nothing.
            for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
                if (it->first == open) {
                    _state = it->second;
                    _stack.erase(std::next(it).base(), _stack.end());
                    break;
                }
            }
            return true;
        }
        // Any other tag, such as "<p>", is printed as text along with its angle brackets.
        return false;
    }

    void put_code(char32_t code)
    {
        // A code point above U+FFFF becomes two UTF-16 units, and each unit gets its own state
        // entry.
        const char32_t buf[1] = {code};
        for (QChar ch : QString::fromUcs4(buf, 1))
            put(ch);
    }

    // One blank of the text: collapsed into the next word's single blank, or kept as it stands
    // when the style keeps blanks (never at the start of a line).
    void blank()
    {
        // When collapsing, a run of blanks only sets a flag; put() then writes a single space
        // before the next character.
        if (!_keep_blanks) {
            _pending_space = true;
            return;
        }
        // When keeping blanks, a blank at the start of the text or just after a line break is
        // dropped; every other blank is kept one for one.
        if (_out.text.isEmpty() || _out.text.back() == QChar::LineSeparator)
            return;
        _out.text.append(u' ');
        _out.states.push_back(_state);
    }

    void put(QChar c)
    {
        // The pending space is written only after text on the same line, so leading white space
        // and white space after a break vanish; it takes the current state, that of the character
        // that follows it.
        if (_pending_space && !_out.text.isEmpty() && _out.text.back() != QChar::LineSeparator) {
            _out.text.append(u' ');
            _out.states.push_back(_state);
        }
        _pending_space = false;
        _out.text.append(c);
        _out.states.push_back(_state);
    }

    ParsedText _out;
    RunState _state;
    std::vector<std::pair<QString, RunState>> _stack;
    bool _pending_space = false;
    bool _keep_blanks = false;
};

// ---------------------------------------------------------------------------------------------
// Faces

/// Characters that print nothing of their own (joiners, variation selectors, direction marks, the
/// line break of <br/>): they stay in the run of the character before them.
bool prints_nothing(char32_t c)
{
    // Control characters, zero-width spaces and direction marks, the line and paragraph
    // separators, bidi embeddings, word joiners and invisible operators, variation selectors, the
    // byte order mark and the tag block all count as printing nothing.
    return c < 0x20 || (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

/// Which of font_families() print which characters, found once per character for the process.
class FaceTable {
  public:
    /// kMainFaces when the first installed family has `c`, else the index of the first that has
    /// it; kNoFace when none has.
    int face_of(char32_t c)
    {
        // The text faces cover Latin with its accents; everything else is looked up.
        if (c < 0x180 || prints_nothing(c))
            return kMainFaces;
        // Only characters from U+0180 on that print something reach the cache, and each one is
        // looked up under the mutex at most once per process.
        const QMutexLocker lock(&_mutex);
        const auto known = _known.constFind(c);
        if (known != _known.constEnd())
            return *known;
        const int face = look_up(c);
        _known.insert(c, face);
        return face;
    }

  private:
    int look_up(char32_t c)
    {
        const QStringList families = font_families();
        // On the first lookup one flag per family is stored, true when Qt resolves the family to a
        // font of that same name; the flags are indexed by position in font_families().
        if (_installed.empty()) {
            for (const QString& family : families) {
                // A family that is not installed resolves to another one.
                const QRawFont raw = QRawFont::fromFont(make_font({family}, 12, false, false));
                _installed.push_back(raw.isValid() && raw.familyName().compare(family, Qt::CaseInsensitive) == 0);
            }
        }
        // Families not installed are skipped; kMainFaces means the first installed family has the
        // character, otherwise the index of the first later installed family that has it is
        // returned.
        bool first = true;
        for (qsizetype i = 0; i < families.size(); ++i) {
            if (!_installed[std::size_t(i)])
                continue;
            if (QRawFont::fromFont(make_font({families[i]}, 12, false, false)).supportsCharacter(uint(c)))
                return first ? kMainFaces : int(i);
            first = false;
        }
        // kNoFace is cached as well, so a missing character is not looked up again.
        return kNoFace;
    }

    QMutex _mutex;
    QHash<char32_t, int> _known;
    std::vector<bool> _installed;
};

FaceTable& faces()
{
    // A function-local static, built once on first use; construction is thread-safe under C++11
    // rules.
    static FaceTable table;
    return table;
}

/// `parsed` with each character's face set, and the characters no face has replaced by the mark.
void assign_faces(ParsedText& parsed)
{
    const QString& text = parsed.text;
    // Fast path: when every unit is below U+0180, all characters keep the kMainFaces face set by
    // the parser.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x180; }))
        return;
    ParsedText out;
    out.text.reserve(text.size());
    out.states.reserve(parsed.states.size());
    int previous = kMainFaces;
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is looked up as one code point; a lone surrogate is looked up as the
        // unit itself.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        RunState state = parsed.states[std::size_t(i)];
        // Characters that print nothing take the face of the character before them, kMainFaces at
        // the start, so a variation selector stays in its base character's run.
        int face = prints_nothing(code) ? previous : faces().face_of(code);
        // A missing character is replaced by U+FFFD in the face that has it, or by '?' in the main
        // faces when no face has the mark; one unit then stands for one or two, so the states stay
        // one per unit.
        if (face == kNoFace) {
            face = faces().face_of(kReplacement);
            out.text.append(face == kNoFace ? QChar(u'?') : QChar(char16_t(kReplacement)));
            state.face = face == kNoFace ? kMainFaces : face;
            out.states.push_back(state);
        } else {
            state.face = face;
            out.text.append(text.mid(i, units));
            for (qsizetype u = 0; u < units; ++u)
                out.states.push_back(state);
        }
        // The face actually used, that of the replacement when there was one, becomes the face for
        // following characters that print nothing.
        previous = state.face;
        i += units;
    }
    parsed = std::move(out);
}

QString style_key(const Style& style)
{
    // Size and flags make the key, for example "10b--"; colour is left out because it does not
    // change widths.
    return QString::number(style.size) + (style.bold ? u'b' : u'-') + (style.italic ? u'i' : u'-') +
           (style.keep_blanks ? u'k' : u'-');
}

/// `text` with every digit made a zero: texts that look alike so measure alike.
QString digits_as_zeros(QString text)
{
    // QChar::isDigit also accepts digits of other scripts, and those become '0' too.
    for (QChar& c : text)
        if (c.isDigit())
            c = u'0';
    return text;
}

bool plain(const QString& markup)
{
    // Without '<' or '&' the markup's characters are its text, apart from how white space
    // collapses.
    return !markup.contains(u'<') && !markup.contains(u'&');
}

bool breaks_words(QChar c)
{
    return c.isSpace() && c != QChar::Nbsp;
}

} // namespace

ParsedText parse(const QString& markup, bool keep_blanks)
{
    ParsedText parsed = MarkupParser(keep_blanks).parse(markup);
    // Only trailing U+0020 spaces are removed; a trailing line break stays.
    while (!parsed.text.isEmpty() && parsed.text.back() == u' ') {
        parsed.text.chop(1);
        parsed.states.pop_back();
    }
    assign_faces(parsed);
    return parsed;
}

QFont make_font(const QStringList& families, double size, bool bold, bool italic)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setKerning(true);
    return font;
}

std::shared_ptr<QTextLayout> make_layout(const ParsedText& parsed, const Style& style, QPaintDevice* device)
{
    const QStringList families = font_families();
    auto layout =
        std::make_shared<QTextLayout>(parsed.text, make_font(families, style.size, style.bold, style.italic), device);
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < parsed.text.size();) {
        qsizetype end = i + 1;
        // Neighbouring units with equal run states share one format range, so a plain paragraph
        // gets a single range.
        while (end < parsed.text.size() && parsed.states[std::size_t(end)] == parsed.states[std::size_t(i)])
            ++end;
        const RunState& run = parsed.states[std::size_t(i)];
        QTextCharFormat format;
        // A run on a fallback face uses only that family; its own size replaces the style's, and
        // bold or italic apply when either the style or the run sets them.
        format.setFont(make_font(run.face == kMainFaces ? families : QStringList{families[run.face]},
                                 run.size.value_or(style.size), style.bold || run.bold, style.italic || run.italic));
        // A run without a valid colour of its own prints in the style's colour.
        format.setForeground(run.color.isValid() ? run.color : style.color);
        ranges.append({int(i), int(end - i), format});
        i = end;
    }
    layout->setFormats(ranges);
    return layout;
}

double natural_width(const ParsedText& parsed, const Style& style, QPaintDevice* device)
{
    const std::shared_ptr<QTextLayout> layout = make_layout(parsed, style, device);
    QTextOption option;
    // With no wrapping and a line width of 1e6 each explicit break starts a new line, and the
    // widest of them is returned; an empty text gives 0.
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->beginLayout();
    double width = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(1e6);
        width = std::max(width, line.naturalTextWidth());
    }
    layout->endLayout();
    return width;
}

bool narrow_glyph(QChar c, QPaintDevice* device)
{
    // White space prints as the blank U+0020, or not at all.
    if (c.isSpace() && c != QChar::Nbsp)
        return true;
    const char16_t u = c.unicode();
    constexpr char16_t kPunctuation = 0x2000, kPunctuationEnd = 0x20CF;
    // Only Latin-1 and U+2000 to U+20CF are measured; every other character is reported as not
    // narrow without measuring.
    if (u > 0xFF && (u < kPunctuation || u > kPunctuationEnd))
        return false;
    // Per character: 0 not measured yet, 1 narrow, 2 wider.
    static std::array<std::atomic<std::uint8_t>, 0x100 + (kPunctuationEnd - kPunctuation + 1)> known{};
    // Latin-1 maps to slots 0 to 255 and U+2000 to U+20CF to the 208 slots after them.
    std::atomic<std::uint8_t>& state = known[u <= 0xFF ? u : 0x100 + (u - kPunctuation)];
    // Two threads may both measure the same character, but they store the same value, so relaxed
    // ordering is enough.
    if (state.load(std::memory_order_relaxed) == 0) {
        // The character is escaped first so that '<' and '&' are measured as themselves and not
        // read as markup.
        const ParsedText parsed = parse(pdf_frame::escape(QString(c)), false);
        double widest = 0;
        Style style;
        // Measured at 100 points in all four weight and slant combinations; narrow when the widest
        // is at most 105 points, that is 1.05 em.
        style.size = 100;
        for (const bool bold : {false, true})
            for (const bool italic : {false, true}) {
                style.bold = bold;
                style.italic = italic;
                widest = std::max(widest, natural_width(parsed, style, device));
            }
        state.store(widest <= kNarrowGlyph * style.size ? 1 : 2, std::memory_order_relaxed);
    }
    return state.load(std::memory_order_relaxed) == 1;
}

// ---------------------------------------------------------------------------------------------
// Widths

double Widths::measured(const ParsedText& text, const Style& style)
{
    // Same-looking texts in the same runs measure the same.
    QString key = style_key(style) + u'|' + digits_as_zeros(text.text) + u'|';
    // The key holds the style, the text with digits as zeros, and only the first run's size,
    // weight, slant and face, so it is used only when every run equals the first.
    bool uniform = true;
    for (const RunState& state : text.states)
        uniform = uniform && state == text.states.front();
    if (!text.states.empty()) {
        const RunState& s = text.states.front();
        key += QString::number(s.size.value_or(0)) + (s.bold ? u'b' : u'-') + (s.italic ? u'i' : u'-') +
               QString::number(s.face);
    }
    if (uniform) {
        const auto known = _known.constFind(key);
        if (known != _known.constEnd())
            return *known;
    }
    // The zeroed copy is what gets measured, so the cached width is the same for every text that
    // shares the key.
    ParsedText shaped = text;
    shaped.text = digits_as_zeros(shaped.text);
    const double width = natural_width(shaped, style, _device);
    if (uniform)
        _known.insert(key, width);
    return width;
}

double Widths::unbroken(const Paragraph& paragraph)
{
    const Style& style = paragraph.style;
    // The 'U' prefix keeps these keys apart from those of measured(); the key is built from the
    // raw markup with digits as zeros.
    const QString key = u'U' + style_key(style) + digits_as_zeros(paragraph.markup);
    // Only plain markup is cached; markup with tags or entities is parsed and measured on every
    // call.
    if (plain(paragraph.markup)) {
        const auto known = _known.constFind(key);
        if (known != _known.constEnd())
            return *known;
    }
    ParsedText parsed = parse(paragraph.markup, style.keep_blanks);
    parsed.text = digits_as_zeros(parsed.text);
    const double width = natural_width(parsed, style, _device);
    if (plain(paragraph.markup))
        _known.insert(key, width);
    return width;
}

double Widths::widest_word(const Paragraph& paragraph, double room)
{
    const Style& style = paragraph.style;
    const QString& markup = paragraph.markup;
    // A word of narrow characters short enough fits whatever its characters.
    auto surely_fits = [&](const QString& text, qsizetype from, qsizetype to, double size) {
        for (qsizetype i = from; i < to; ++i)
            if (!narrow_glyph(text[i], _device))
                return false;
        return double(to - from) * size * kNarrowGlyph <= room;
    };
    if (plain(markup)) {
        // Fast path on the raw markup: the longest run of non-blank characters, and whether all
        // characters are narrow; when it surely fits, 0 is returned without parsing.
        qsizetype longest = 0, run = 0;
        bool narrow = true;
        for (const QChar c : markup) {
            run = breaks_words(c) ? 0 : run + 1;
            longest = std::max(longest, run);
            narrow = narrow && narrow_glyph(c, _device);
        }
        if (narrow && double(longest) * style.size * kNarrowGlyph <= room)
            return 0;
    }
    const ParsedText parsed = parse(markup, style.keep_blanks);
    const QString& text = parsed.text;
    double widest = 0;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && breaks_words(text[i]))
            ++i;
        qsizetype end = i;
        double size = 0;
        while (end < text.size() && !breaks_words(text[end])) {
            // A word is sized by its largest run size, the style's size where a run sets none.
            size = std::max(size, parsed.states[std::size_t(end)].size.value_or(style.size));
            ++end;
        }
        // Only words that might not fit are measured; the widest of those is returned, or 0 when
        // none needed measuring.
        if (end > i && !surely_fits(text, i, end, size)) {
            ParsedText word{text.mid(i, end - i),
                            std::vector<RunState>(parsed.states.begin() + i, parsed.states.begin() + end)};
            widest = std::max(widest, measured(word, style));
        }
        i = end;
    }
    return widest;
}

} // namespace pdf_text
