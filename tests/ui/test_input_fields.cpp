// The family of input fields on the real widgets: for each kind of field every way in (a click
// at the start, middle or end, a second click, Tab, Ctrl+A), typed texts of every sort and every
// way out (Tab, Return, a click on Save, Escape, a click elsewhere), in German and in English,
// with what the field shows, what it holds and what a save stores; how numbers are read in both
// languages; and a sweep over every dialog and panel: each of their fields is of the family, the
// wheel over one without the focus changes nothing, and a text it refuses blocks the save.

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"
#include "support/user_input.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/finance/invoice_panels.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/gigs_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/settings/settings_view.h"
#include "ui/startup.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/editable_choice_box.h"
#include "ui/widgets/input_field.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/number_field.h"
#include "ui/widgets/time_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using testing_support::Entry;

namespace {

/// The ways a user leaves a field.
enum class Exit { Tab, Return, SaveClick, Escape, ClickElsewhere };

const char* exit_name(Exit how)
{
    switch (how) {
    case Exit::Tab:
        return "Tab";
    case Exit::Return:
        return "Return";
    case Exit::SaveClick:
        return "a click on Save";
    case Exit::Escape:
        return "Escape";
    case Exit::ClickElsewhere:
        return "a click into another field";
    }
    return "?";
}

constexpr Entry kEntries[] = {Entry::ClickStart,  Entry::ClickMiddle, Entry::ClickEnd,
                              Entry::SecondClick, Entry::Tab,         Entry::SelectAll};
constexpr Exit kExits[] = {Exit::Tab, Exit::Return, Exit::SaveClick, Exit::Escape, Exit::ClickElsewhere};

/// Where a key the user presses goes: into an open pop-up (suggestions, a list), else the
/// focused widget.
QWidget* key_target()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

/// A wheel notch down over the focused widget, as the window system delivers it there.
void wheel_notch_on_focus()
{
    QWidget* focused = QApplication::focusWidget();
    const QPoint at = focused->rect().center();
    QWheelEvent notch(QPointF(at), QPointF(focused->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(focused, &notch);
}

/// Types the character `c` where the keyboard is at that moment ("ö" as the key that types it).
/// A few stand for keys: "↓" Down, "↑" Up, "⇟" PageDown, "⇞" PageUp, "⏎" Return, and "⊚" is a
/// wheel notch down over the focused field.
void type_char(QChar c)
{
    static const std::map<char16_t, Qt::Key> keys{{u'↓', Qt::Key_Down},
                                                  {u'↑', Qt::Key_Up},
                                                  {u'⇟', Qt::Key_PageDown},
                                                  {u'⇞', Qt::Key_PageUp},
                                                  {u'⏎', Qt::Key_Return}};
    if (const auto key = keys.find(c.unicode()); key != keys.end())
        QTest::keyClick(key_target(), key->second);
    else if (c == u'⊚')
        wheel_notch_on_focus();
    else if (c.unicode() < 0x80)
        QTest::keyClicks(key_target(), QString(c));
    else
        QTest::sendKeyEvent(QTest::Click, key_target(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QCoreApplication::processEvents();
}

/// Types `text` key by key as a user does: each key goes where the keyboard is at that moment.
/// A part in "«" and "»" is pasted as one (Ctrl+V), as a text copied from elsewhere.
void type_keys(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype end = text[i] == u'«' ? text.indexOf(u'»', i) : -1;
        if (end < 0) {
            type_char(text[i]);
            continue;
        }
        QApplication::clipboard()->setText(text.mid(i + 1, end - i - 1));
        QTest::keyClick(key_target(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        i = end;
    }
}

/// What a field shows: the text of its line.
QString shown_text(QWidget* field)
{
    if (auto* choice = qobject_cast<QComboBox*>(field))
        return choice->currentText();
    return field->findChild<QLineEdit*>()->text();
}

/// Enters `field` by `in` and types `text` there key by key (type_keys); an empty text is Delete,
/// over the whole text the field selected.
void enter_and_type(QWidget* field, Entry in, const char* text)
{
    testing_support::enter_field(field, in);
    if (*text)
        type_keys(QString::fromUtf8(text));
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCoreApplication::processEvents();
}

/// Leaves the field that has the focus `how`: by a key, by a click on `save` (the dialog's save
/// button) or by a click into `elsewhere` (another line field).
void leave_by(Exit how, QWidget* save, QWidget* elsewhere)
{
    switch (how) {
    case Exit::Tab:
        QTest::keyClick(key_target(), Qt::Key_Tab);
        break;
    case Exit::Return:
        QTest::keyClick(key_target(), Qt::Key_Return);
        break;
    case Exit::SaveClick:
        testing_support::click_on(save);
        break;
    case Exit::Escape:
        QTest::keyClick(key_target(), Qt::Key_Escape);
        break;
    case Exit::ClickElsewhere:
        testing_support::click_on(elsewhere, QPoint(4, elsewhere->height() / 2));
        break;
    }
    QCoreApplication::processEvents();
}

/// The button that saves `dialog`: Save of its button box, else its default button.
QPushButton* save_button_of(QDialog& dialog)
{
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* save = box->button(QDialogButtonBox::Save))
            return save;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return qobject_cast<QPushButton*>(b);
    }
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isDefault())
            return b;
    return nullptr;
}

/// The first line field of `root` of its own (not the text of a number field or a drop-down): a
/// dialog's title or name, where one is required.
QLineEdit* own_line_field(QWidget* root)
{
    for (QLineEdit* line : root->findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(line->parentWidget()) && !qobject_cast<QComboBox*>(line->parentWidget()))
            return line;
    return nullptr;
}

/// A dialog built as the record dialogs are: a line field before and one after the field, and
/// Save (the default button), which asks the fields for their typed values first and stores the
/// field's value only when they gave them, as a dialog hands its map to a rule.
class Form {
  public:
    Form(QWidget* field, std::function<QVariant()> value) : field(field)
    {
        auto* layout = new QVBoxLayout(&dialog);
        before = new QLineEdit(&dialog);
        layout->addWidget(before);
        field->setParent(&dialog);
        layout->addWidget(field);
        after = new QLineEdit(&dialog);
        layout->addWidget(after);
        save = new QPushButton(QStringLiteral("Save"), &dialog);
        save->setDefault(true);
        layout->addWidget(save);
        QObject::connect(save, &QPushButton::clicked, &dialog, [this, value] {
            if (ui::take_typed_values(&dialog))
                stored = value();
        });
        dialog.resize(360, 180);
    }

    /// Shown and active, the focus in the field before.
    void open()
    {
        if (!dialog.isVisible()) {
            EXPECT_TRUE(testing_support::show_active(dialog));
        }
        before->setFocus(Qt::OtherFocusReason);
    }

    void leave(Exit how) { leave_by(how, save, after); }

    QDialog dialog;
    QWidget* field;
    QLineEdit* before;
    QLineEdit* after;
    QPushButton* save;
    std::optional<QVariant> stored; ///< what the last save stored
};

/// A text typed into a field, and what it gives.
struct Typed {
    const char* text;     ///< typed key by key (type_keys); empty: Delete (the whole text is selected)
    QVariant value;       ///< the value it is; invalid: refused (kept as typed and marked)
    const char* shown_de; ///< what the field shows once it took the value
    const char* shown_en;
    bool warned = false;    ///< refused with a message (a value out of range)
    bool kept_back = false; ///< refused as it was typed: the field shows its value again
};

/// A kind of field: how one is made at its first value, and how its value is read.
struct Kind {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QVariant(QWidget*)> value;
    std::vector<Typed> texts;
    const std::vector<Entry>* entries = nullptr; ///< the ways in; every one unless given
};

/// A field of one of the program's dialogs, opened from the view that stores what it hands on:
/// the texts of a kind of field typed there, with what the dialog hands on and what is stored.
struct InDialog {
    const char* name = "";
    /// The view that opens the dialog, built in the language in force.
    std::function<std::shared_ptr<QWidget>()> view;
    /// Opens the dialog from `view`; the prompter runs it.
    std::function<void(QWidget& view)> open;
    /// The field, after what the dialog needs besides it (a title) is filled in and the field is
    /// put at its first value.
    std::function<QWidget*(QDialog&)> field;
    /// The field's value in what the accepted dialog hands on (get_data, get_result).
    std::function<QVariant(QDialog&)> handed_on;
    /// The field's value in the record the view stored, which is then taken away again;
    /// invalid when nothing was stored.
    std::function<QVariant()> stored;
    QVariant first; ///< the value when nothing is typed
    std::vector<Typed> texts;
    bool typed = true; ///< false: a drop-down without typing (Escape goes to the dialog at once)
};

class InputFieldsTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Two-digit years are read around this day.
        platform::clock::set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    }
    void TearDown() override
    {
        platform::clock::set_fixed_now(std::nullopt);
        DatabaseTest::TearDown();
    }

    /// Every text of `kind` entered every way and left every way, in both languages.
    void check_every_way(const Kind& kind)
    {
        for (const char* lang : {"de", "en"}) {
            testing_support::InLanguage language(QString::fromLatin1(lang));
            for (const Typed& t : kind.texts) {
                for (const Entry in :
                     kind.entries ? *kind.entries : std::vector<Entry>(std::begin(kEntries), std::end(kEntries))) {
                    if (!*t.text && in == Entry::SecondClick)
                        continue; // Delete after a click into the text deletes one character
                    for (const Exit out : kExits)
                        check_once(kind, lang, t, in, out);
                }
            }
        }
    }

    void check_once(const Kind& kind, const char* lang, const Typed& t, Entry in, Exit out)
    {
        SCOPED_TRACE(testing::Message() << kind.name << ", " << lang << ", \"" << t.text << "\", "
                                        << testing_support::entry_name(in) << ", " << exit_name(out));
        QWidget* field = kind.make();
        Form form(field, [&kind, field] { return kind.value(field); });
        form.open();
        const QVariant first = kind.value(field);
        const QString first_text = shown_text(field);
        prompter.calls.clear();
        enter_and_type(field, in, t.text);
        const bool suggesting = QApplication::activePopupWidget() != nullptr;
        const QString typed_text = shown_text(field);
        form.leave(out);
        const bool closed = !form.dialog.isVisible();
        if (!form.stored && !closed)
            QTest::mouseClick(form.save, Qt::LeftButton);
        // What the field shows and what the dialog hands on once it saved (a way out that only
        // closed the suggestions left the field to the save).
        const QString shown = shown_text(field);
        const QVariant value = kind.value(field);
        const bool warned = !prompter.calls_of(QStringLiteral("warning")).empty();

        // Escape drops what was typed, unless the suggestions were open (it closes them), and
        // goes on to the dialog when nothing was typed over the value.
        const bool dropped = out == Exit::Escape && !suggesting;
        if (dropped) {
            EXPECT_EQ(shown, first_text);
            EXPECT_EQ(value, first);
            if (closed) {
                EXPECT_EQ(typed_text, first_text) << "closed although a typed text was there to drop";
                EXPECT_FALSE(form.stored);
            } else {
                EXPECT_EQ(form.stored, std::optional(first));
            }
            return;
        }
        ASSERT_FALSE(closed);
        const QString expected_shown = QString::fromUtf8(std::string(lang) == "de" ? t.shown_de : t.shown_en);
        EXPECT_EQ(warned, t.warned);
        if (t.kept_back) {
            EXPECT_EQ(shown, first_text);
            EXPECT_EQ(value, first);
            EXPECT_EQ(form.stored, std::optional(first));
        } else if (t.value.isValid()) {
            EXPECT_EQ(shown, expected_shown);
            EXPECT_EQ(value, t.value);
            EXPECT_EQ(form.stored, std::optional(t.value));
            EXPECT_FALSE(ui::has_refused_mark(field));
        } else {
            // Refused: kept as typed, marked, the value it had, nothing stored, the focus on it.
            EXPECT_EQ(shown, typed_text);
            EXPECT_EQ(value, first);
            EXPECT_FALSE(form.stored) << "a refused text was saved";
            EXPECT_EQ(QApplication::focusWidget(), field);
            EXPECT_TRUE(ui::has_refused_mark(field));
        }
    }

    /// Every text of `host` left every way in both languages, the ways in taking turns (each
    /// meets every text and way out in time), in the real dialog saved by its view.
    void check_in_dialog(const InDialog& host)
    {
        std::size_t turn = 0;
        for (const char* lang : {"de", "en"}) {
            testing_support::InLanguage language(QString::fromLatin1(lang));
            const std::shared_ptr<QWidget> view = host.view();
            for (const Typed& t : host.texts) {
                for (const Exit out : kExits) {
                    Entry in = host.typed ? kEntries[turn++ % std::size(kEntries)] : Entry::Tab;
                    if (!*t.text && in == Entry::SecondClick)
                        in = Entry::Tab; // Delete after a click into the text deletes one character
                    check_in_dialog_once(host, *view, lang, t, in, out);
                }
            }
        }
    }

    void check_in_dialog_once(const InDialog& host, QWidget& view, const char* lang, const Typed& t, Entry in, Exit out)
    {
        SCOPED_TRACE(testing::Message() << host.name << ", " << lang << ", \"" << t.text << "\", "
                                        << testing_support::entry_name(in) << ", " << exit_name(out));
        struct Seen {
            QString first_text, typed_text, shown;
            bool suggesting = false, closed = false, open = false, marked = false, focused = false;
            std::optional<QVariant> handed_on;
        } seen;
        prompter.calls.clear();
        prompter.dialogs.push_back([&](QDialog& d) {
            EXPECT_TRUE(testing_support::show_active(d));
            QWidget* field = host.field(d);
            seen.first_text = shown_text(field);
            enter_and_type(field, in, t.text);
            seen.suggesting = QApplication::activePopupWidget() != nullptr;
            seen.typed_text = shown_text(field);
            leave_by(out, save_button_of(d), own_line_field(&d));
            seen.closed = !d.isVisible() && d.result() != QDialog::Accepted;
            // What the field shows and what the dialog hands on once it saved (a way out that
            // only closed the suggestions left the field to the save).
            if (d.isVisible())
                testing_support::click_on(save_button_of(d));
            seen.shown = shown_text(field);
            seen.marked = ui::has_refused_mark(field);
            seen.focused = QApplication::focusWidget() == field;
            seen.open = d.isVisible();
            if (d.result() == QDialog::Accepted)
                seen.handed_on = host.handed_on(d);
            if (d.isVisible())
                d.reject();
            return d.result();
        });
        prompter.answers.push_back(QMessageBox::No); // generating follow-ups, if asked
        host.open(view);
        prompter.answers.clear();
        prompter.dialogs.clear();
        const QVariant stored = host.stored();
        const bool warned = !prompter.calls_of(QStringLiteral("warning")).empty();

        if (out == Exit::Escape && !seen.suggesting) {
            // Escape drops a typed text; with nothing typed over the value (or in a drop-down
            // without typing) it closes the dialog, which stores nothing.
            if (seen.closed) {
                if (host.typed) {
                    EXPECT_EQ(seen.typed_text, seen.first_text) << "closed although a typed text was there to drop";
                }
                EXPECT_FALSE(seen.handed_on);
                EXPECT_FALSE(stored.isValid());
            } else {
                EXPECT_TRUE(host.typed) << "Escape did not close the dialog";
                EXPECT_EQ(seen.shown, seen.first_text);
                EXPECT_EQ(seen.handed_on, std::optional(host.first));
                EXPECT_EQ(stored, host.first);
            }
            return;
        }
        ASSERT_FALSE(seen.closed);
        EXPECT_EQ(warned, t.warned);
        const QString expected_shown = QString::fromUtf8(std::string(lang) == "de" ? t.shown_de : t.shown_en);
        if (t.kept_back) {
            EXPECT_EQ(seen.shown, seen.first_text);
            EXPECT_EQ(seen.handed_on, std::optional(host.first));
            EXPECT_EQ(stored, host.first);
        } else if (t.value.isValid()) {
            EXPECT_EQ(seen.shown, expected_shown);
            EXPECT_EQ(seen.handed_on, std::optional(t.value));
            EXPECT_EQ(stored, t.value);
            EXPECT_FALSE(seen.marked);
        } else {
            // Refused: kept as typed, marked, the focus on it, the dialog open, nothing stored.
            EXPECT_EQ(seen.shown, seen.typed_text);
            EXPECT_TRUE(seen.open);
            EXPECT_FALSE(seen.handed_on) << "a refused text was handed on";
            EXPECT_FALSE(stored.isValid()) << "a refused text was stored";
            EXPECT_TRUE(seen.focused);
            EXPECT_TRUE(seen.marked);
        }
    }

    /// Types into the number field `field`, which has the focus, a number beyond its range: the
    /// key that takes it there is refused with a message and the field keeps its value. Then a
    /// number below the range, which `save` refuses with a message: the focus and the mark on
    /// the field. `saved` tells whether anything was stored.
    void check_range_refused(QWidget* field, QAbstractButton* save, const std::function<bool()>& saved)
    {
        ASSERT_EQ(QApplication::focusWidget(), field);
        const QVariant value = field->property("value");
        const double maximum = field->property("maximum").toDouble();
        const double minimum = field->property("minimum").toDouble();
        QString beyond = QStringLiteral("1");
        while (beyond.toDouble() <= maximum)
            beyond += u'0';
        prompter.calls.clear();
        type_keys(beyond);
        EXPECT_EQ(prompter.calls_of(QStringLiteral("warning")).size(), 1U) << "beyond the range without a word";
        EXPECT_EQ(field->property("value"), value) << "a number beyond the range was cut";
        type_keys(minimum >= 0 ? QStringLiteral("-1") : QString::number(minimum - 1));
        testing_support::click_on(save);
        EXPECT_EQ(prompter.calls_of(QStringLiteral("warning")).size(), 2U) << "below the range without a word";
        EXPECT_FALSE(saved()) << "saved with a number below the range";
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_TRUE(ui::has_refused_mark(field));
    }

    ui::ScriptedPrompter prompter;
};

// --- The real dialogs the kinds of field are typed into ---------------------------------------

/// A new invoice to Anna Berg of which `amount` is open (one item, no VAT).
qint64 invoice_open_for(qint64 profile_id, double amount)
{
    const qint64 anna =
        contact_controller::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Anna Berg")}}).id;
    return finance_controller::create_invoice(profile_id, {{QStringLiteral("contact_id"), anna}},
                                              {{{QStringLiteral("description"), QStringLiteral("Set")},
                                                {QStringLiteral("quantity"), 1.0},
                                                {QStringLiteral("unit_price"), amount},
                                                {QStringLiteral("tax_rate"), 0.0}}})
        .id;
}

/// A view of the program built and shown as the window shows it, for InDialog::view.
template <class View> std::shared_ptr<QWidget> shown_view(qint64 profile_id)
{
    auto view = std::make_shared<View>(profile_id);
    view->resize(1280, 800);
    view->show();
    return view;
}

/// A field of the gig dialog, titled "Sommerfest": of a new gig opened from the gigs view, or
/// (`edited`) of that gig opened from its detail panel, which is then given back `reset`.
/// `field` puts the field at its first value; `of_gig` reads its value in a stored gig.
InDialog gig_dialog_field(const char* name, qint64 profile_id, std::function<QWidget*(ui::gigs::GigDialog&)> field,
                          const QString& key, std::function<QVariant(const models::Gig&)> of_gig, QVariant first,
                          std::vector<Typed> texts, std::optional<qint64> edited = {}, QVariantMap reset = {})
{
    InDialog host;
    host.name = name;
    if (edited) {
        host.view = [profile_id] { return shown_view<ui::gigs::GigDetailPanel>(profile_id); };
        host.open = [id = *edited](QWidget& view) {
            auto& panel = static_cast<ui::gigs::GigDetailPanel&>(view);
            panel.load_gig(id);
            QTest::mouseClick(panel.edit_button(), Qt::LeftButton);
        };
        host.stored = [id = *edited, of_gig, reset] {
            const std::optional<models::Gig> gig = gig_controller::get_gig(id);
            if (!gig || gig->title != QStringLiteral("Sommerfest"))
                return QVariant();
            gig_controller::update_gig(id, reset);
            return of_gig(*gig);
        };
    } else {
        host.view = [profile_id] { return shown_view<ui::gigs::GigsView>(profile_id); };
        host.open = [](QWidget& view) {
            QTest::mouseClick(static_cast<ui::gigs::GigsView&>(view).list()->new_button(), Qt::LeftButton);
        };
        host.stored = [profile_id, of_gig] {
            for (const models::Gig& gig : gig_controller::get_all_gigs(profile_id)) {
                if (gig.title == QStringLiteral("Sommerfest")) {
                    gig_controller::soft_delete_gig(gig.id);
                    return of_gig(gig);
                }
            }
            return QVariant();
        };
    }
    host.field = [field](QDialog& d) {
        auto& dialog = dynamic_cast<ui::gigs::GigDialog&>(d);
        dialog.title_field()->setText(QStringLiteral("Sommerfest"));
        return field(dialog);
    };
    host.handed_on = [key](QDialog& d) { return dynamic_cast<ui::gigs::GigDialog&>(d).get_data().value(key); };
    host.first = std::move(first);
    host.texts = std::move(texts);
    return host;
}

// --- Reading a number -----------------------------------------------------------------------

TEST(ReadNumber, OneRuleInBothLanguages)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedKingdom);
    struct Case {
        const char* text;
        int decimals;
        std::optional<double> de;
        std::optional<double> en; ///< the same as in German unless given
        bool differs = false;
    };
    const Case cases[] = {
        {"7,50", 2, 7.5, {}},
        {"7.50", 2, 7.5, {}},
        {"7,5", 2, 7.5, {}},
        {"1.800,50", 2, 1800.5, {}},
        {"1,800.50", 2, 1800.5, {}},
        {"1800,50", 2, 1800.5, {}},
        {"1800.50", 2, 1800.5, {}},
        {"1.800", 2, 1800, {}},
        {"1,800", 2, 1800, {}},
        {"1.800.000", 2, 1800000, {}},
        {"1,800,000.5", 2, 1800000.5, {}},
        {" 42 ", 0, 42, {}},
        {",5", 2, 0.5, {}},
        {"-12,5", 2, -12.5, {}},
        {"124,50", 1, 124.5, {}}, // a further zero counts for nothing
        {"1800,00", 0, 1800, {}},
        // Not a number of such a field: refused, never guessed.
        {"1.800.50", 2, std::nullopt, {}},
        {"1,800,50", 2, std::nullopt, {}},
        {"1.80.0", 2, std::nullopt, {}},
        {"1,8000", 2, std::nullopt, {}},
        {"0.500", 2, std::nullopt, {}}, // neither thousands after a zero nor three decimals
        {"12.5000", 3, std::nullopt, {}},
        {"1,2,3", 2, std::nullopt, {}},
        {"124,55", 1, std::nullopt, {}},
        {"7,5", 0, std::nullopt, {}},
        {"7,50 EUR", 2, std::nullopt, {}}, // the number alone: a field drops the currency first
        // Blanks between the thousands; a mark behind them is the decimal one.
        {"1 800,50", 2, 1800.5, {}},
        {"1 800.5", 2, 1800.5, {}},
        {"1\u00A0800\u00A0000", 0, 1800000, {}},
        {"1 500,250", 3, 1500.25, {}},
        {"12 34", 2, std::nullopt, {}},
        {"1  800", 2, std::nullopt, {}},
        {"1 800.000", 2, std::nullopt, {}},
        {"1.800 000", 2, std::nullopt, {}},
        {"1 800,5 0", 2, std::nullopt, {}},
        {"", 2, std::nullopt, {}},
        {",", 2, std::nullopt, {}},
        {"1800,", 2, std::nullopt, {}},
        {"1e5", 2, std::nullopt, {}},
        // A field of three decimals: a lone mark before three digits is the language's own.
        {"1,500", 3, 1.5, 1500, true},
        {"1.500", 3, 1500, 1.5, true},
        {"0,001", 3, 0.001, {}},
        {"0.001", 3, 0.001, {}},
        {"1.000,500", 3, 1000.5, {}},
        {"1,000.500", 3, 1000.5, {}},
        {"1234.500", 3, 1234.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\", " << c.decimals << " decimals");
        EXPECT_EQ(ui::read_number(QString::fromUtf8(c.text), c.decimals, de), c.de);
        EXPECT_EQ(ui::read_number(QString::fromUtf8(c.text), c.decimals, en), c.differs ? c.en : c.de);
    }
}

// --- Every way in and out, per kind of field -------------------------------------------------

TEST_F(InputFieldsTest, ADateFieldTakesWhatIsTypedEveryWayInAndOut)
{
    const Kind kind{"date field",
                    [] { return new ui::DateField(QDate(2026, 12, 30)); },
                    [](QWidget* f) { return QVariant(static_cast<ui::DateField*>(f)->date()); },
                    {
                        {"20.04.2026", QDate(2026, 4, 20), "20.04.2026", "20.04.2026"},
                        {"5.3.2027", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
                        {"05/03/2027", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
                        {"05032027", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
                        // Two-digit years: the date within 50 years of 16.12.2026.
                        {"5.3.27", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
                        {"050376", QDate(2076, 3, 5), "05.03.2076", "05.03.2076"},
                        {"20.12.76", QDate(1976, 12, 20), "20.12.1976", "20.12.1976"},
                        {"31.02.2027", {}, "", ""},
                        {"05.03.20271", {}, "", ""}, // too long: refused, not cut
                        {"", {}, "", ""},
                        // A key or a paste that makes no date is kept as typed and refused.
                        {"05.03.2027h", {}, "", ""},
                        {"«am 05.03.2027»", {}, "", ""},
                        {"«2027-03-05»", {}, "", ""},
                    }};
    check_every_way(kind);
    // The gig's date, the date stored.
    const qint64 profile_id = contact_controller::get_default_profile_id();
    check_in_dialog(gig_dialog_field(
        "gig date", profile_id,
        [](ui::gigs::GigDialog& d) {
            d.date_field()->setDate(QDate(2026, 12, 30));
            return d.date_field();
        },
        QStringLiteral("date"), [](const models::Gig& gig) { return QVariant(gig.date); }, QDate(2026, 12, 30),
        {
            {"20.04.2026", QDate(2026, 4, 20), "20.04.2026", "20.04.2026"},
            {"05032027", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
            {"5.3.27", QDate(2027, 3, 5), "05.03.2027", "05.03.2027"},
            {"31.02.2027", {}, "", ""},
            {"05.03.20271", {}, "", ""},
            {"«am 05.03.2027»", {}, "", ""},
        }));
}

TEST_F(InputFieldsTest, ADateInAnotherOrderAndABirthdayReadTheirOwnWay)
{
    static const std::vector<Entry> some{Entry::SecondClick, Entry::Tab};
    const Kind month_first{"month-first date field",
                           [] {
                               auto* f = new ui::DateField(QDate(2026, 12, 30));
                               f->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
                               return f;
                           },
                           [](QWidget* f) { return QVariant(static_cast<ui::DateField*>(f)->date()); },
                           {
                               {"03/05/2027", QDate(2027, 3, 5), "03/05/2027", "03/05/2027"},
                               {"3.5.27", QDate(2027, 3, 5), "03/05/2027", "03/05/2027"},
                               {"05/31/2027", QDate(2027, 5, 31), "05/31/2027", "05/31/2027"},
                               {"31/05/2027", {}, "", ""},
                           },
                           &some};
    check_every_way(month_first);
    const Kind birthday{"birthday",
                        [] {
                            auto* f = new ui::DateField(QDate(2000, 1, 1));
                            f->setSpecialValueText(QStringLiteral("–"));
                            f->set_two_digit_years(ui::TwoDigitYears::NotAfterToday);
                            return f;
                        },
                        [](QWidget* f) { return QVariant(static_cast<ui::DateField*>(f)->date()); },
                        {
                            {"5.3.27", QDate(1927, 3, 5), "05.03.1927", "05.03.1927"},
                            {"16.12.26", QDate(2026, 12, 16), "16.12.2026", "16.12.2026"},
                            {"17.12.26", QDate(1926, 12, 17), "17.12.1926", "17.12.1926"},
                            {"", QDate(1752, 9, 14), "–", "–"}, // cleared: the minimum, no birthday
                        },
                        &some};
    check_every_way(birthday);
}

TEST_F(InputFieldsTest, ATimeFieldTakesWhatIsTypedEveryWayInAndOut)
{
    const Kind kind{"time field",
                    [] { return new ui::TimeField(QTime(22, 0)); },
                    [](QWidget* f) { return QVariant(static_cast<ui::TimeField*>(f)->time()); },
                    {
                        {"20:30", QTime(20, 30), "20:30", "20:30"},
                        {"2030", QTime(20, 30), "20:30", "20:30"},
                        {"8.05", QTime(8, 5), "08:05", "08:05"},
                        {"7", QTime(7, 0), "07:00", "07:00"},
                        {"25:00", {}, "", ""},
                        {"20:300", {}, "", ""},
                        {"«21:30 Uhr»", {}, "", ""}, // kept as pasted, refused
                    }};
    check_every_way(kind);
    // The gig's start, ticked at its preset 22:00.
    check_in_dialog(gig_dialog_field(
        "gig start", contact_controller::get_default_profile_id(),
        [](ui::gigs::GigDialog& d) {
            testing_support::click_on(d.start_field()->box());
            return d.start_field()->editor();
        },
        QStringLiteral("start_time"),
        [](const models::Gig& gig) { return gig.start_time ? QVariant(QTime(*gig.start_time)) : QVariant(); },
        QTime(22, 0),
        {
            {"20:30", QTime(20, 30), "20:30", "20:30"},
            {"830", QTime(8, 30), "08:30", "08:30"},
            {"25:00", {}, "", ""},
            {"20:300", {}, "", ""},
            {"«21:30 Uhr»", {}, "", ""},
        }));
}

TEST_F(InputFieldsTest, AnAmountFieldReadsTheMarksOfBothLanguagesAndRefusesWhatLiesBeyond)
{
    const Kind kind{"amount field",
                    [] {
                        auto* f = new ui::NumberField(0.0, 99999.99, 2);
                        f->setSuffix(QStringLiteral(" EUR"));
                        f->setValue(12.0);
                        f->set_label(QStringLiteral("Betrag"));
                        return f;
                    },
                    [](QWidget* f) { return QVariant(static_cast<ui::NumberField*>(f)->value()); },
                    {
                        {"7,50", 7.5, "7,50 EUR", "7.50 EUR"},
                        {"7.50", 7.5, "7,50 EUR", "7.50 EUR"},
                        {"1.800,50", 1800.5, "1800,50 EUR", "1800.50 EUR"},
                        {"1,800.50", 1800.5, "1800,50 EUR", "1800.50 EUR"},
                        {"1800,50", 1800.5, "1800,50 EUR", "1800.50 EUR"},
                        {"1.800", 1800.0, "1800,00 EUR", "1800.00 EUR"},
                        {"1,800", 1800.0, "1800,00 EUR", "1800.00 EUR"},
                        {"1,2,3", {}, "", ""},
                        {"0,505", {}, "", ""}, // no thousands behind a zero, and no third decimal
                        // Beyond the range as it is typed: refused with a message, the value kept.
                        {"100000", {}, "", "", true, true},
                        // An amount pasted as amounts are shown and written: with a currency, or
                        // with blanks between the thousands.
                        {"«1.800,50 €»", 1800.5, "1800,50 EUR", "1800.50 EUR"},
                        {"«€1800»", 1800.0, "1800,00 EUR", "1800.00 EUR"},
                        {"«1 800,50»", 1800.5, "1800,50 EUR", "1800.50 EUR"},
                        {"«EUR 250,00»", 250.0, "250,00 EUR", "250.00 EUR"},
                        // What is no amount is kept as typed or pasted, never dropped key by key
                        // or whole; below the range it is refused with a message.
                        {"«ca. 250»", {}, "", ""},
                        {"5O", {}, "", ""},
                        {"12a,5", {}, "", ""},
                        {"-50", {}, "", "", true},
                    }};
    check_every_way(kind);
    // A payment on an invoice of which 5000,00 are open, the payment stored.
    namespace fc = finance_controller;
    const qint64 profile_id = contact_controller::get_default_profile_id();
    const qint64 invoice = invoice_open_for(profile_id, 5000.0);
    InDialog payment;
    payment.name = "payment amount";
    payment.view = [profile_id] { return shown_view<ui::finance::FinanceView>(profile_id); };
    payment.open = [invoice](QWidget& view) {
        auto& finance = static_cast<ui::finance::FinanceView&>(view);
        finance.open_invoice(invoice);
        QTest::mouseClick(finance.invoice_detail()->add_payment_button(), Qt::LeftButton);
    };
    payment.field = [](QDialog& d) { return dynamic_cast<ui::finance::PaymentDialog&>(d).amount_field(); };
    payment.handed_on = [](QDialog& d) {
        return dynamic_cast<ui::finance::PaymentDialog&>(d).get_result().value(QStringLiteral("amount"));
    };
    payment.stored = [invoice] {
        QVariant amount;
        const std::optional<models::Invoice> stored = fc::get_invoice(invoice);
        for (const models::Payment& p : stored->payments.get()) {
            amount = p.amount;
            fc::delete_payment(p.id);
        }
        return amount;
    };
    payment.first = 5000.0;
    payment.texts = {
        {"7,50", 7.5, "7,50", "7.50"},
        {"1,800.50", 1800.5, "1800,50", "1800.50"},
        {"«1.800,50 €»", 1800.5, "1800,50", "1800.50"},
        {"1,2,3", {}, "", ""},
        {"5O", {}, "", ""},
        {"100000", {}, "", "", true, true},
        {"-50", {}, "", "", true},
        {"0", {}, "", "", true},
    };
    check_in_dialog(payment);
}

TEST_F(InputFieldsTest, AWholeNumberFieldRefusesDecimalsAndWhatLiesBeyond)
{
    const Kind kind{"whole-number field",
                    [] {
                        auto* f = new ui::WholeNumberField(1, 65535);
                        f->setValue(587);
                        f->set_label(QStringLiteral("Port"));
                        return f;
                    },
                    [](QWidget* f) { return QVariant(static_cast<ui::WholeNumberField*>(f)->value()); },
                    {
                        {"2525", 2525, "2525", "2525"},
                        {"1.025", 1025, "1025", "1025"},
                        {"7,5", {}, "", ""},
                        {"0", {}, "", "", true},            // below the range: refused with a message
                        {"100000", {}, "", "", true, true}, // beyond it, as typed
                        {"-5", {}, "", "", true},           // the minus is kept: below the range
                        {"25x", {}, "", ""},
                    }};
    check_every_way(kind);
    // A track's year (1900 shows "–", no year), the track stored.
    const qint64 profile_id = contact_controller::get_default_profile_id();
    InDialog year;
    year.name = "track year";
    year.view = [profile_id] { return shown_view<ui::setlists::TrackDatabaseTab>(profile_id); };
    year.open = [](QWidget& view) {
        QTest::mouseClick(static_cast<ui::setlists::TrackDatabaseTab&>(view).new_button(), Qt::LeftButton);
    };
    year.field = [](QDialog& d) {
        auto& dialog = dynamic_cast<ui::setlists::TrackDialog&>(d);
        dialog.title_field()->setText(QStringLiteral("Sommerfest"));
        return dialog.year_box();
    };
    year.handed_on = [](QDialog& d) {
        return QVariant(dynamic_cast<ui::setlists::TrackDialog&>(d).get_result().value(QStringLiteral("year")).toInt());
    };
    year.stored = [profile_id] {
        QVariant stored;
        for (const qint64 id : setlist_controller::get_track_ids(profile_id, QStringLiteral("Sommerfest"))) {
            stored = int(setlist_controller::get_track(id)->year.value_or(0));
            setlist_controller::soft_delete_track(id);
        }
        return stored;
    };
    year.first = 0;
    year.texts = {
        {"2019", 2019, "2019", "2019"},    {"1.999", 1999, "1999", "1999"}, {"7,5", {}, "", ""}, {"25x", {}, "", ""},
        {"20199", {}, "", "", true, true}, {"-5", {}, "", "", true},        {"", 0, "–", "–"}, // cleared: no year
    };
    check_in_dialog(year);
}

TEST_F(InputFieldsTest, AnEditableDropDownTakesTheEntryATextNamesOrRefusesIt)
{
    const auto names_an_entry = [] {
        auto* box = new ui::EditableChoiceBox(Qt::CaseInsensitive, ui::EditableChoiceBox::Typed::NamesAnEntry);
        box->addItems({QStringLiteral("– kein Veranstalter –"), QStringLiteral("Club Kiez"),
                       QStringLiteral("Club Kompass (Agentur)"), QStringLiteral("Mia"),
                       QStringLiteral("Sophie Becker")});
        box->set_refusal(QStringLiteral("Unbekannt"), [](const QString& typed) { return typed; });
        return box;
    };
    const auto index_of = [](QWidget* f) { return QVariant(static_cast<QComboBox*>(f)->currentIndex()); };
    check_every_way({"organizer box",
                     names_an_entry,
                     index_of,
                     {
                         {"Mia", 3, "Mia", "Mia"},
                         {"sophie", 4, "Sophie Becker", "Sophie Becker"}, // the one suggestion
                         {"Kompass", 2, "Club Kompass (Agentur)", "Club Kompass (Agentur)"},
                         {"", 0, "– kein Veranstalter –", "– kein Veranstalter –"},
                         {"Club K", {}, "", "", true},    // two contacts: never one of them silently
                         {"Club Kxyz", {}, "", "", true}, // no contact: said, and kept as typed
                         // A key that steps, or the wheel, never puts an entry in place of a text
                         // that leads to none.
                         {"Qq⇟", {}, "", "", true},
                         {"Qq⊚", {}, "", "", true},
                     }});
    const auto free_text = [] {
        auto* box = new ui::EditableChoiceBox(Qt::CaseSensitive, ui::EditableChoiceBox::Typed::Free);
        box->addItems({QString(), QStringLiteral("Club"), QStringLiteral("Festival"), QStringLiteral("Hochzeit")});
        box->setCurrentIndex(1);
        return box;
    };
    const auto text_of = [](QWidget* f) { return QVariant(static_cast<QComboBox*>(f)->currentText()); };
    check_every_way({"category box",
                     free_text,
                     text_of,
                     {
                         {"Festival", QStringLiteral("Festival"), "Festival", "Festival"},
                         {"Fest", QStringLiteral("Fest"), "Fest", "Fest"}, // a text of its own stays as typed
                         {"Geburtstag Oma", QStringLiteral("Geburtstag Oma"), "Geburtstag Oma", "Geburtstag Oma"},
                         {"", QString(), "", ""},
                         {"Stadtfest⇟", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
                         {"Stadtfest↑", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
                         {"Stadtfest⇞", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
                         {"Stadtfest⊚", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
                     }});

    // The organizer and the category of a gig edited from its detail panel: Mia and Festival.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    const auto contact = [profile_id](const char* name, const char* company = nullptr) {
        QVariantMap fields{{QStringLiteral("name"), QString::fromUtf8(name)}};
        if (company)
            fields[QStringLiteral("company")] = QString::fromUtf8(company);
        return QVariant(cc::create_contact(profile_id, fields).id);
    };
    contact("Club Kiez");
    const QVariant kompass = contact("Club Kompass", "Agentur");
    const QVariant mia = contact("Mia");
    const QVariant sophie = contact("Sophie Becker");
    const QVariantMap reset{{QStringLiteral("title"), QStringLiteral("Clubnacht")},
                            {QStringLiteral("date"), QDate(2026, 12, 30)},
                            {QStringLiteral("contact_id"), mia},
                            {QStringLiteral("category"), QStringLiteral("Festival")}};
    const qint64 gig = gig_controller::create_gig(profile_id, reset).gig.id;
    InDialog organizer = gig_dialog_field(
        "organizer", profile_id, [](ui::gigs::GigDialog& d) { return d.organizer_box(); }, QStringLiteral("contact_id"),
        [](const models::Gig& g) { return QVariant(g.contact_id.value_or(0)); }, mia,
        {
            {"Sophie", sophie, "Sophie Becker", "Sophie Becker"},
            {"kompass", kompass, "Club Kompass (Agentur)", "Club Kompass (Agentur)"},
            {"", QVariant(qint64(0)), "– kein Veranstalter –", "– no organizer –"},
            {"Club K", {}, "", "", true},
            {"Qq↑", {}, "", "", true},
            {"Qq⇞", {}, "", "", true},
        },
        gig, reset);
    const auto handed_on = organizer.handed_on;
    organizer.handed_on = [handed_on](QDialog& d) { return QVariant(handed_on(d).toLongLong()); };
    check_in_dialog(organizer);
    InDialog category = gig_dialog_field(
        "category", profile_id, [](ui::gigs::GigDialog& d) { return d.category_box(); }, QStringLiteral("category"),
        [](const models::Gig& g) { return QVariant(g.category.value_or(QString())); }, QStringLiteral("Festival"),
        {
            {"Hochzeit", QStringLiteral("Hochzeit"), "Hochzeit", "Hochzeit"},
            {"Stadtfest⇟", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
            {"Stadtfest↑", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
            {"Stadtfest⊚", QStringLiteral("Stadtfest"), "Stadtfest", "Stadtfest"},
            {"", QString(), "", ""},
        },
        gig, reset);
    const auto category_handed_on = category.handed_on;
    category.handed_on = [category_handed_on](QDialog& d) { return QVariant(category_handed_on(d).toString()); };
    check_in_dialog(category);
}

TEST_F(InputFieldsTest, ADropDownStoresTheEntryItShowsEveryWayInAndOut)
{
    // A drop-down without typing: entered by Tab and changed by a letter, Down or the wheel (with
    // the focus), or opened by a click and changed in its list; then left every way. What it
    // shows is what a save stores; Escape in the open list keeps the entry.
    enum class Change { Letter, Down, Wheel };
    for (const char* lang : {"de", "en"}) {
        testing_support::InLanguage language(QString::fromLatin1(lang));
        for (const bool by_click : {false, true}) {
            for (const Change change : {Change::Letter, Change::Down, Change::Wheel}) {
                for (const Exit out : kExits) {
                    SCOPED_TRACE(testing::Message() << lang << (by_click ? ", opened by a click" : ", Tab")
                                                    << ", change " << int(change) << ", " << exit_name(out));
                    auto* box = new ui::ChoiceBox;
                    box->addItems(
                        {QStringLiteral("EUR"), QStringLiteral("CHF"), QStringLiteral("GBP"), QStringLiteral("USD")});
                    Form form(box, [box] { return QVariant(box->currentText()); });
                    form.open();
                    if (by_click) {
                        testing_support::click_on(box);
                        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                    } else {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                        ASSERT_EQ(QApplication::focusWidget(), box);
                    }
                    if (change == Change::Letter) {
                        QTest::keyClicks(key_target(), QStringLiteral("G"));
                    } else if (change == Change::Down) {
                        QTest::keyClick(key_target(), Qt::Key_Down);
                    } else if (!by_click) {
                        QWheelEvent notch(QPointF(box->rect().center()),
                                          QPointF(box->mapToGlobal(box->rect().center())), QPoint(), QPoint(0, -120),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                        QApplication::sendEvent(box, &notch);
                    }
                    QCoreApplication::processEvents();
                    const bool listed = QApplication::activePopupWidget() != nullptr;
                    form.leave(out);
                    const QString shown = box->currentText();
                    if (form.dialog.isVisible() && !form.stored) {
                        if (QApplication::activePopupWidget())
                            QTest::keyClick(key_target(), Qt::Key_Escape);
                        QTest::mouseClick(form.save, Qt::LeftButton);
                    }
                    if (!form.dialog.isVisible()) {
                        EXPECT_EQ(out, Exit::Escape) << "closed";
                        continue;
                    }
                    ASSERT_TRUE(form.stored);
                    EXPECT_EQ(form.stored->toString(), shown);
                    if (listed && out == Exit::Escape) {
                        EXPECT_EQ(shown, QStringLiteral("EUR")) << "Escape in the open list keeps the entry";
                    }
                    if (!by_click && change != Change::Letter) {
                        EXPECT_EQ(shown, QStringLiteral("CHF")) << "one step";
                    }
                }
            }
        }
    }
    // The gig's currency, the currency stored.
    InDialog currency = gig_dialog_field(
        "gig currency", contact_controller::get_default_profile_id(),
        [](ui::gigs::GigDialog& d) { return d.currency_box(); }, QStringLiteral("currency"),
        [](const models::Gig& gig) { return QVariant(gig.currency.value_or(QString())); }, QStringLiteral("EUR"),
        {
            {"G", QStringLiteral("GBP"), "GBP", "GBP"},
            {"↓", QStringLiteral("CHF"), "CHF", "CHF"},
            {"⊚", QStringLiteral("CHF"), "CHF", "CHF"},
        });
    currency.typed = false;
    check_in_dialog(currency);
}

// --- The wheel, the second click and the suggestions ------------------------------------------

/// A wheel notch over the middle of `widget` (up for a positive `notches`) as the window system
/// delivers it: to the widget under the pointer (a field's line edit), then to each parent in
/// turn while none takes it, up to the window. (An event sent by a program reaches only its
/// receiver, so the walk is done here.)
void wheel_over(QWidget* widget, int notches = -1)
{
    QWidget* target = widget->childAt(widget->rect().center());
    if (!target)
        target = widget;
    QPoint at = target->mapFrom(widget, widget->rect().center());
    for (QWidget* w = target; w; w = w->parentWidget()) {
        QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.ignore();
        QApplication::sendEvent(w, &event);
        if (event.isAccepted() || w->isWindow())
            break;
        at += w->pos();
    }
    QCoreApplication::processEvents();
}

/// What a field holds, for comparisons before and after: its text and value.
QString state_of(QWidget* field)
{
    if (auto* choice = qobject_cast<QComboBox*>(field))
        return QString::number(choice->currentIndex()) + u'|' + choice->currentText();
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        return box->text() + u'|' + box->property("value").toString() + box->property("dateTime").toString();
    return {};
}

/// Whether `widget` is one of the toolkit's own controls of a date field's calendar pop-up (its
/// year box), which shows only inside the open pop-up.
bool inside_calendar_popup(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QCalendarWidget*>(w))
            return true;
    return false;
}

/// Whether `field` is a number field of the family (not a date or a time).
bool is_number_field(const QWidget* field)
{
    return qobject_cast<const QDoubleSpinBox*>(field) || qobject_cast<const QSpinBox*>(field);
}

/// Whether `widget` shows whole inside every scrolled view around it (a form's scroll area, the
/// table whose cell it is), as the user must see a field the focus goes to.
bool shows_whole(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (!area || area->viewport() != w)
            continue;
        const QRect in_viewport(widget->mapTo(w, QPoint(0, 0)), widget->size());
        if (!w->rect().contains(in_viewport))
            return false;
    }
    return true;
}

/// Every field of the family (and every toolkit field that should be one) inside `root`.
QList<QWidget*> value_fields(QWidget* root)
{
    QList<QWidget*> fields;
    for (QWidget* w : root->findChildren<QWidget*>())
        if ((qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) && !inside_calendar_popup(w))
            fields << w;
    return fields;
}

/// Checks the fields inside `root`: each is of the family, and a wheel notch over one without
/// the focus changes nothing and gives it no focus. Returns how many it checked.
int check_family_and_wheel(QWidget* root, const char* where)
{
    int checked = 0;
    QList<QPointer<QWidget>> fields;
    for (QWidget* field : value_fields(root))
        fields << field;
    for (const QPointer<QWidget>& guard : fields) {
        QWidget* field = guard.data();
        if (!field) {
            ADD_FAILURE() << where << ": a field went away while the wheel passed over the form";
            continue;
        }
        SCOPED_TRACE(testing::Message() << where << ": " << field->metaObject()->className() << " "
                                        << field->objectName().toStdString() << " \"" << state_of(field).toStdString()
                                        << "\"");
        EXPECT_NE(dynamic_cast<ui::InputField*>(field), nullptr) << "not of the family";
        for (QWidget* part : QList<QWidget*>{field} + field->findChildren<QWidget*>())
            EXPECT_NE(part->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel would give it the focus";
        if (!field->isVisible() || !field->isEnabled())
            continue;
        if (field->hasFocus())
            field->clearFocus();
        const QString before = state_of(field);
        wheel_over(field);
        wheel_over(field, 1);
        EXPECT_EQ(state_of(field), before) << "the wheel changed a field without the focus";
        EXPECT_FALSE(field->hasFocus());
        ++checked;
    }
    return checked;
}

TEST_F(InputFieldsTest, TheWheelOverAFieldWithoutTheFocusScrollsTheFormInstead)
{
    // The gig dialog on a laptop's screen scrolls: the wheel over the currency and the fee moves
    // the form and leaves both as they are; with the focus in the fee the wheel steps it.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        testing_support::InLanguage language(QString::fromLatin1(lang));
        ui::gigs::GigDialog dialog(profile_id);
        dialog.resize(560, 420);
        ASSERT_TRUE(testing_support::show_active(dialog));
        QTest::keyClicks(dialog.title_field(), QStringLiteral("Sommerfest"));
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form must scroll for this case";
        testing_support::enter_field(dialog.fee_field(), Entry::Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1800,50"));
        dialog.title_field()->setFocus(Qt::MouseFocusReason);
        for (QWidget* field :
             std::initializer_list<QWidget*>{dialog.currency_box(), dialog.fee_field(), dialog.tax_box()}) {
            for (const int notches : {-1, 1}) {
                testing_support::scroll_to(field);
                const int position = scroll->verticalScrollBar()->value();
                if ((notches < 0 && position == scroll->verticalScrollBar()->maximum()) ||
                    (notches > 0 && position == 0))
                    continue; // the form cannot move that way from here
                wheel_over(field, notches);
                EXPECT_NE(scroll->verticalScrollBar()->value(), position) << "the form did not scroll";
            }
        }
        EXPECT_EQ(dialog.currency_box()->currentText(), QStringLiteral("EUR"));
        EXPECT_DOUBLE_EQ(dialog.fee_field()->value(), 1800.5);
        EXPECT_EQ(dialog.tax_box()->currentIndex(), 0);
        // With the focus the wheel is the field's.
        testing_support::enter_field(dialog.fee_field(), Entry::ClickStart);
        wheel_over(dialog.fee_field(), 1);
        EXPECT_DOUBLE_EQ(dialog.fee_field()->value(), 1801.5);
        QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.get_data().value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
        EXPECT_DOUBLE_EQ(dialog.get_data().value(QStringLiteral("fee_net")).toDouble(), 1801.5);
    }
}

TEST_F(InputFieldsTest, TypingIntoTheOrganizerKeyByKeyKeepsEveryKeyAsTheSuggestionsComeAndGo)
{
    // The suggestions open and close as the text is typed; the focus coming back from them
    // selects nothing, so no key replaces what was typed before it.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    for (const char* name : {"Club Kompass", "Oma Erna", "Sophie Becker", "Björn Wolf", "Björk Sand"})
        cc::create_contact(profile_id, {{QStringLiteral("name"), QString::fromUtf8(name)}});
    struct Case {
        const char* lang;
        const char* box;
        const char* typed;
    };
    const Case cases[] = {
        {"de", "organizer", "Club Kxyz"},
        {"en", "organizer", "Geburtstag Oma"},
        {"de", "category", "Clubnacht XL"},
        {"en", "category", "Geburtstag Oma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.box << " " << c.typed);
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        ui::gigs::GigDialog dialog(profile_id);
        ASSERT_TRUE(testing_support::show_active(dialog));
        QComboBox* box =
            std::string(c.box) == "organizer" ? static_cast<QComboBox*>(dialog.organizer_box()) : dialog.category_box();
        testing_support::enter_field(box, Entry::ClickStart);
        type_keys(QString::fromUtf8(c.typed));
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.typed));
    }
}

// --- What was typed is what is stored: the cases met in use --------------------------------

/// Opens a new gig from the gigs view and fills it: the title "Sommerfest", then `fill`, then a
/// click on Save. Returns the gig stored, or nothing when the dialog stayed open (then it is
/// cancelled); `stayed_open` tells which.
std::optional<models::Gig> new_gig(ui::ScriptedPrompter& prompter, qint64 profile_id,
                                   const std::function<void(ui::gigs::GigDialog&)>& fill, bool* stayed_open = nullptr)
{
    ui::gigs::GigsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    bool open = false;
    prompter.dialogs.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<ui::gigs::GigDialog&>(d);
        EXPECT_TRUE(testing_support::show_active(dialog));
        QTest::keyClicks(dialog.title_field(), QStringLiteral("Sommerfest"));
        fill(dialog);
        testing_support::click_on(dialog.save_button());
        open = dialog.isVisible();
        if (open)
            dialog.reject();
        return dialog.result();
    });
    prompter.answers.push_back(QMessageBox::No); // generating follow-ups, if asked
    QTest::mouseClick(view.list()->new_button(), Qt::LeftButton);
    prompter.answers.clear();
    if (stayed_open)
        *stayed_open = open;
    for (const models::Gig& gig : gig_controller::get_all_gigs(profile_id))
        if (gig.title == QStringLiteral("Sommerfest"))
            return gig;
    return std::nullopt;
}

/// Enters `field` by `how` and types `text` key by key.
void type_into(QWidget* field, const QString& text, Entry how = Entry::ClickStart)
{
    if (field->hasFocus())
        field->clearFocus();
    testing_support::enter_field(field, how);
    type_keys(text);
}

TEST_F(InputFieldsTest, AmountsTypedWithEitherMarkAreTheAmountsStored)
{
    // Every amount the program shows carries a decimal comma, so users type it in English too;
    // the point counts the same in German.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    cc::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Anna Berg")}});
    struct Case {
        const char* lang;
        const char* field; ///< "price", "quantity", "fee", "km" or "rate"
        const char* typed;
        double stored;
    };
    const Case cases[] = {
        {"en", "price", "7,50", 7.5},         {"de", "price", "7.50", 7.5},      {"en", "price", "1.800,50", 1800.5},
        {"de", "price", "1,800.50", 1800.5},  {"en", "quantity", "2,5", 2.5},    {"de", "quantity", "0,001", 0.001},
        {"en", "fee", "1800,50", 18e2 + 0.5}, {"en", "fee", "1.800,50", 1800.5}, {"de", "fee", "1.800", 1800.0},
        {"de", "km", "120.5", 120.5},         {"en", "rate", "0,35", 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.field << " " << c.typed);
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        const std::string field = c.field;
        const QString typed = QString::fromUtf8(c.typed);
        if (field == "price" || field == "quantity") {
            ui::finance::FinanceView view(profile_id);
            prompter.dialogs.push_back([&](QDialog& d) {
                auto& dialog = dynamic_cast<ui::finance::InvoiceDialog&>(d);
                EXPECT_TRUE(testing_support::show_active(dialog));
                ui::finance::ItemsEditor* items = dialog.editor();
                type_into(field == "price" ? items->price_field(0) : items->qty_field(0), typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                testing_support::click_on(dialog.save_button());
                return dialog.result();
            });
            view._new_invoice();
            const std::vector<models::Invoice> all = finance_controller::get_all_invoices(profile_id);
            ASSERT_FALSE(all.empty());
            const auto stored = finance_controller::get_invoice(all.front().id);
            ASSERT_TRUE(stored);
            const models::LineItem& line = stored->items.get().front();
            EXPECT_DOUBLE_EQ(field == "price" ? line.unit_price : line.quantity.value_or(0), c.stored);
            finance_controller::soft_delete_invoice(all.front().id);
        } else {
            const auto gig = new_gig(prompter, profile_id, [&](ui::gigs::GigDialog& d) {
                type_into(field == "fee" ? d.fee_field() : field == "km" ? d.km_field() : d.rate_field(), typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            });
            ASSERT_TRUE(gig);
            const double stored = field == "fee"  ? gig->fee_net.value_or(0)
                                  : field == "km" ? gig->travel_km.value_or(0)
                                                  : gig->travel_rate.value_or(0);
            EXPECT_DOUBLE_EQ(stored, c.stored);
            gig_controller::soft_delete_gig(gig->id);
        }
    }
}

/// The scripted prompter, but its warnings show in a real modal box, which `while_shown` drives
/// as the user does (the keys typed while it is up, then the key that closes it).
class RealWarningBoxes : public ui::ScriptedPrompter {
  public:
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        ScriptedPrompter::warning(parent, title, text);
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        QTimer::singleShot(0, &box, [this, &box] { while_shown(box); });
        box.exec();
    }

    std::function<void(QMessageBox&)> while_shown;
};

TEST_F(InputFieldsTest, APaymentBeyondTheFieldsRangeIsRefusedWithAMessageNeverCut)
{
    // 100000 or 1234567 typed into the amount showed 10000,00 and 12345,00 without a word. The
    // key that takes the amount beyond the range is refused with a message and the field shows
    // its amount again; what the field shows when Save is clicked is what is stored.
    namespace cc = contact_controller;
    namespace fc = finance_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    const qint64 id = invoice_open_for(profile_id, 120.0);
    struct Case {
        const char* typed;
        const char* refused;  ///< the number the message names; none: below the range
        const char* shown_de; ///< what the field shows when Save is clicked
        const char* shown_en;
        std::optional<double> stored;   ///< the payment stored; nothing: the save is refused
        const char* into_box = nullptr; ///< typed while a real message box shows
    };
    const Case cases[] = {
        {"100000", "100.000,00", "120,00", "120.00", 120.0},
        // A scripted box closes at once: the seventh key replaces the amount shown again.
        {"1234567", "123.456,00", "7", "7", 7.0},
        // A real box takes the keys typed while it is up: the amount shown again stays.
        {"123456", "123.456,00", "120,00", "120.00", 120.0, "7"},
        // Below the range the text stays and the save is refused.
        {"0", nullptr, "0", "0", std::nullopt},
    };
    for (const char* lang : {"de", "en"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << lang << " " << c.typed << (c.into_box ? " (a real box)" : ""));
            testing_support::InLanguage language(QString::fromLatin1(lang));
            std::optional<RealWarningBoxes> boxes;
            if (c.into_box)
                boxes.emplace();
            ui::ScriptedPrompter& active = boxes ? *boxes : prompter;
            QStringList box_texts;
            if (boxes) {
                boxes->while_shown = [&](QMessageBox& box) {
                    // The window manager makes the box the active window.
                    EXPECT_TRUE(testing_support::show_active(box));
                    box_texts << box.text();
                    type_keys(QString::fromLatin1(c.into_box));
                    EXPECT_TRUE(box.isVisible()) << "a key typed into the box closed it";
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                };
            }
            ui::finance::FinanceView view(profile_id);
            view.open_invoice(id);
            prompter.calls.clear();
            QString shown;
            bool stayed_open = false;
            active.dialogs.push_back([&](QDialog& d) {
                auto& dialog = dynamic_cast<ui::finance::PaymentDialog&>(d);
                EXPECT_TRUE(testing_support::show_active(dialog));
                type_into(dialog.amount_field(), QString::fromLatin1(c.typed));
                shown = dialog.amount_field()->text();
                testing_support::click_on(dialog.save_button());
                stayed_open = dialog.isVisible();
                if (stayed_open)
                    dialog.reject();
                return dialog.result();
            });
            QTest::mouseClick(view.invoice_detail()->add_payment_button(), Qt::LeftButton);
            const auto warned = active.calls_of(QStringLiteral("warning"));
            boxes.reset();
            ui::set_prompter(&prompter);
            ASSERT_FALSE(warned.empty()) << "refused without a word";
            const QString message = warned.front().text;
            EXPECT_TRUE(message.startsWith(i18n::_("common_field_payment"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("99.999,99"))) << message.toStdString();
            if (c.refused) {
                // The number refused is the one typed so far: no digit is dropped on the way.
                EXPECT_TRUE(message.contains(QString::fromLatin1(c.refused))) << message.toStdString();
            }
            if (c.into_box) {
                EXPECT_EQ(box_texts, QStringList{message}) << "the box shows the message";
            }
            EXPECT_EQ(shown, QString::fromLatin1(std::string(lang) == "de" ? c.shown_de : c.shown_en));
            EXPECT_EQ(stayed_open, !c.stored);
            const auto stored = fc::get_invoice(id);
            const std::vector<models::Payment> payments = stored->payments.get();
            if (c.stored) {
                ASSERT_EQ(payments.size(), 1U);
                EXPECT_DOUBLE_EQ(payments.front().amount, *c.stored);
            } else {
                EXPECT_TRUE(payments.empty()) << "stored although the save was refused";
            }
            for (const models::Payment& p : payments)
                fc::delete_payment(p.id);
        }
    }
}

TEST_F(InputFieldsTest, DatesAndTimesAreStoredAsTypedOrTheSaveIsRefused)
{
    // In the gig dialog, saved by a click on Save. Today is 16.12.2026.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    struct Case {
        const char* lang;
        const char* field; ///< "date" or "start"
        Entry entry;
        const char* typed;
        QVariant stored; ///< invalid: refused, the dialog stays open
    };
    const Case cases[] = {
        {"de", "date", Entry::Tab, "5.3.27", QDate(2027, 3, 5)},
        {"de", "date", Entry::ClickMiddle, "05.03.27", QDate(2027, 3, 5)},
        {"en", "date", Entry::ClickEnd, "5/3/27", QDate(2027, 3, 5)},
        {"de", "date", Entry::SecondClick, "20.04.2026", QDate(2026, 4, 20)}, // over 30.12.2026
        {"en", "date", Entry::SecondClick, "20.04.2026", QDate(2026, 4, 20)},
        {"de", "date", Entry::Tab, "31.02.2027", {}},
        {"en", "date", Entry::ClickStart, "31.02.2027", {}},
        {"de", "start", Entry::Tab, "25:00", {}},
        {"en", "start", Entry::SecondClick, "2130", QTime(21, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.field << " " << testing_support::entry_name(c.entry)
                                        << " " << c.typed);
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        const bool date = std::string(c.field) == "date";
        bool stayed_open = false;
        const auto gig = new_gig(
            prompter, profile_id,
            [&](ui::gigs::GigDialog& d) {
                d.date_field()->setDate(QDate(2026, 12, 30));
                if (!date)
                    testing_support::click_on(d.start_field()->box());
                QWidget* field = date ? static_cast<QWidget*>(d.date_field()) : d.start_field()->editor();
                type_into(field, QString::fromUtf8(c.typed), c.entry);
            },
            &stayed_open);
        EXPECT_EQ(stayed_open, !c.stored.isValid());
        if (!c.stored.isValid()) {
            EXPECT_FALSE(gig) << "stored although the text is no date or time";
            continue;
        }
        ASSERT_TRUE(gig);
        const QVariant stored = date              ? QVariant(gig->date)
                                : gig->start_time ? QVariant(QTime(*gig->start_time))
                                                  : QVariant();
        EXPECT_EQ(stored, c.stored);
        gig_controller::soft_delete_gig(gig->id);
    }
}

TEST_F(InputFieldsTest, ANextActionDateThatIsNoneSavesNothingFromTheDetailPanel)
{
    namespace gc = gig_controller;
    const qint64 profile_id = contact_controller::get_default_profile_id();
    const auto [gig, others] = gc::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Clubnacht")},
                                                           {QStringLiteral("date"), QDate(2026, 12, 30)}});
    gc::set_next_action(gig.id, QStringLiteral("Anrufen"), QDate(2026, 12, 20));
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        testing_support::InLanguage language(QString::fromLatin1(lang));
        ui::gigs::GigDetailPanel panel(profile_id);
        panel.resize(1000, 700);
        ASSERT_TRUE(testing_support::show_active(panel));
        panel.load_gig(gig.id);
        ui::NextActionBar* bar = panel.next_action_bar();
        QTest::keyClicks(bar->text_field(), QStringLiteral(" und Vertrag"));
        type_into(bar->date_field(), QStringLiteral("31.02.2027"), Entry::Tab);
        testing_support::click_on(bar->save_button());
        QTest::keyClick(bar->text_field(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), bar->date_field());
        EXPECT_TRUE(ui::has_refused_mark(bar->date_field()));
        const auto stored = gc::get_gig(gig.id);
        EXPECT_EQ(stored->next_action, QStringLiteral("Anrufen"));
        EXPECT_EQ(stored->next_action_date, QDate(2026, 12, 20));
        // A date typed in full is what a save stores.
        type_into(bar->date_field(), QStringLiteral("5.1.27"), Entry::SecondClick);
        testing_support::click_on(bar->save_button());
        EXPECT_EQ(gc::get_gig(gig.id)->next_action_date, QDate(2027, 1, 5));
        gc::set_next_action(gig.id, QStringLiteral("Anrufen"), QDate(2026, 12, 20));
    }
}

TEST_F(InputFieldsTest, ABirthdayTypedAsTheDateShownIsStoredAndTwoDigitYearsLieBehind)
{
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    struct Case {
        const char* lang;
        const char* typed;
        std::optional<QDate> stored;
    };
    const Case cases[] = {
        {"de", "01.01.2000", QDate(2000, 1, 1)}, {"en", "01/01/2000", QDate(2000, 1, 1)},
        {"de", "1.1.2000", QDate(2000, 1, 1)},   {"de", "5.3.27", QDate(1927, 3, 5)},
        {"en", "05/03/27", QDate(1927, 3, 5)},   {"de", "16.12.26", QDate(2026, 12, 16)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Kontakt %1").arg(++n);
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.typed);
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        ui::contacts::ContactsView view(profile_id);
        view.resize(1280, 800);
        view.show();
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<ui::contacts::ContactDialog&>(d);
            EXPECT_TRUE(testing_support::show_active(dialog));
            QTest::keyClicks(dialog.name_field(), name);
            type_into(dialog.birthday_field(), QString::fromUtf8(c.typed), Entry::Tab);
            testing_support::click_on(dialog.save_button());
            return dialog.result();
        });
        view._list_panel->new_button()->click();
        std::optional<QDate> stored;
        bool found = false;
        for (const models::Contact& contact : cc::get_all_contacts(profile_id)) {
            if (contact.name == name) {
                found = true;
                stored = contact.birthday;
            }
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(InputFieldsTest, AnOrganizerTypedIsTheContactItNamesOrTheDialogSaysItNamesNone)
{
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    std::map<QString, qint64> ids;
    for (const char* name : {"Club Kompass", "Sophie Becker", "Björn Wolf", "Björk Sand", "Anna Bergmann"})
        ids[QString::fromUtf8(name)] =
            cc::create_contact(profile_id, {{QStringLiteral("name"), QString::fromUtf8(name)}}).id;
    // Listed as "Anna Berg (Agentur)", beside "Anna Bergmann".
    ids[QStringLiteral("Anna Berg")] =
        cc::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Anna Berg")},
                                        {QStringLiteral("company"), QStringLiteral("Agentur")}})
            .id;
    struct Case {
        const char* lang;
        const char* keys;                     ///< typed key by key (type_keys: "↓" is Down, "⏎" Return)
        std::optional<const char*> organizer; ///< the contact stored; nothing: refused, said
        const char* category = nullptr;       ///< typed into the category box afterwards
        const char* stored_category = nullptr;
    };
    const Case cases[] = {
        {"de", "Sophie⏎", "Sophie Becker"},
        {"en", "sophie", "Sophie Becker"}, // left by the click on Save
        {"de", "Club K⏎", "Club Kompass"},
        {"de", "Björ⏎", std::nullopt},  // two contacts: the dialog asks which
        {"en", "Björ↓⏎", "Björk Sand"}, // the first suggestion chosen
        {"de", "Zz↓", std::nullopt},    // Down with no suggestion leaves the text: no stranger linked
        {"en", "Zz↓⏎", std::nullopt},
        {"de", "", "", "Stadtfest↓", "Stadtfest"}, // no organizer; Down leaves the category as typed
        {"en", "", "", "Feier↓⏎", "Feier"},
        // PageDown and the wheel step no more than Down does.
        {"de", "Zz⇟", std::nullopt},
        {"en", "Zz⊚⏎", std::nullopt},
        {"de", "", "", "Stadtfest⇟", "Stadtfest"},
        {"en", "", "", "Feier⊚⏎", "Feier"},
        // A contact's exact name names it, also where its entry shows a company and another
        // contact's name begins with it.
        {"de", "Anna Berg", "Anna Berg"},
        {"en", "anna berg⏎", "Anna Berg"},
        {"de", "Anna Berg (Agentur)⏎", "Anna Berg"},
        {"de", "Anna Bergm", "Anna Bergmann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.keys << " " << (c.category ? c.category : ""));
        testing_support::InLanguage language(QString::fromLatin1(c.lang));
        prompter.calls.clear();
        bool stayed_open = false;
        const auto gig = new_gig(
            prompter, profile_id,
            [&](ui::gigs::GigDialog& d) {
                testing_support::enter_field(d.organizer_box(), Entry::ClickStart);
                if (*c.keys)
                    type_keys(QString::fromUtf8(c.keys));
                if (c.category) {
                    testing_support::enter_field(d.category_box(), Entry::ClickStart);
                    type_keys(QString::fromUtf8(c.category));
                }
            },
            &stayed_open);
        if (!c.organizer) {
            EXPECT_TRUE(stayed_open);
            EXPECT_FALSE(gig);
            const auto warned = prompter.calls_of(QStringLiteral("warning"));
            EXPECT_EQ(warned.size(), 1U);
            if (!warned.empty()) {
                EXPECT_EQ(warned[0].title, i18n::_("gigdlg_organizer_unknown_title"));
            }
            if (gig)
                gig_controller::soft_delete_gig(gig->id); // not to be found by the next case
            continue;
        }
        ASSERT_TRUE(gig);
        const QString organizer = QString::fromUtf8(*c.organizer);
        EXPECT_EQ(gig->contact_id, organizer.isEmpty() ? std::nullopt : std::optional(ids.at(organizer)));
        if (c.stored_category) {
            EXPECT_EQ(gig->category, QString::fromUtf8(c.stored_category));
        }
        gig_controller::soft_delete_gig(gig->id);
    }
}

// --- The sweep over every dialog and panel -----------------------------------------------------

/// A text `field` refuses: no date, no time, no number, no entry.
QString refused_text(QWidget* field)
{
    if (qobject_cast<ui::TimeField*>(field))
        return QStringLiteral("25:00");
    if (qobject_cast<ui::DateField*>(field))
        return QStringLiteral("31.02.2027");
    if (qobject_cast<QAbstractSpinBox*>(field))
        return QStringLiteral("1,2,3");
    return QStringLiteral("Zz");
}

/// Whether `field` takes typed text that it may refuse.
bool may_refuse(QWidget* field)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        return !box->isReadOnly();
    auto* choice = qobject_cast<ui::EditableChoiceBox*>(field);
    if (!choice)
        return false;
    // Only a box whose text must name an entry refuses: try it.
    const QString text = choice->currentText();
    choice->setEditText(QStringLiteral("Zz"));
    const bool refuses = choice->take_typed() != ui::InputField::Reading::Taken;
    choice->setEditText(text);
    choice->take_typed();
    ui::set_refused_mark(choice, false);
    return refuses;
}

/// Every check box of `root` ticked, so that every field it enables or shows is there.
void open_everything(QWidget* root)
{
    for (QCheckBox* box : root->findChildren<QCheckBox*>())
        if (!box->isChecked())
            box->setChecked(true);
}

TEST_F(InputFieldsTest, EveryFieldOfEveryDialogIsOfTheFamilyIgnoresTheWheelAndBlocksASaveItRefuses)
{
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    const qint64 host = cc::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Mia")}}).id;
    gig_controller::create_gig(profile_id, {{QStringLiteral("title"), QStringLiteral("Clubnacht")},
                                            {QStringLiteral("date"), QDate(2026, 12, 30)},
                                            {QStringLiteral("contact_id"), host}});
    struct Case {
        const char* name;
        std::function<QDialog*()> make;
        bool saves; ///< it has a save that the fields' texts feed
    };
    using namespace ui;
    const Case cases[] = {
        {"gig", [=] { return new gigs::GigDialog(profile_id); }, true},
        {"contact", [] { return new contacts::ContactDialog(); }, true},
        {"track", [] { return new setlists::TrackDialog(); }, true},
        {"invoice", [=] { return new finance::InvoiceDialog(profile_id); }, true},
        {"offer", [=] { return new finance::OfferDialog(profile_id); }, true},
        {"payment", [] { return new finance::PaymentDialog(120.0); }, true},
        {"reminder", [] { return new gigs::ReminderDialog(); }, true},
        {"communication", [] { return new contacts::CommLogDialog(); }, true},
        {"contract", [=] { return new contracts::NewContractDialog(profile_id); }, true},
        {"activity report", [=] { return new ActivityReportDialog(profile_id); }, false},
        {"track picker", [=] { return new setlists::TrackPickerDialog(profile_id, {}); }, false},
    };
    int wheeled = 0, refusing = 0, beyond = 0;
    for (const char* lang : {"de", "en"}) {
        testing_support::InLanguage language(QString::fromLatin1(lang));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << lang << ", " << c.name);
            std::unique_ptr<QDialog> dialog(c.make());
            ASSERT_TRUE(testing_support::show_active(*dialog));
            open_everything(dialog.get());
            wheeled += check_family_and_wheel(dialog.get(), c.name);
            if (!c.saves)
                continue;
            // A text each field refuses, then Save: the dialog stays open, the field has the
            // focus and its mark, nothing is handed on.
            const int fields = int(value_fields(dialog.get()).size());
            for (int i = 0; i < fields; ++i) {
                std::unique_ptr<QDialog> fresh(c.make());
                ASSERT_TRUE(testing_support::show_active(*fresh));
                open_everything(fresh.get());
                // A title or name, where one is required.
                if (QLineEdit* line = own_line_field(fresh.get()))
                    line->setText(QStringLiteral("Sommerfest"));
                QWidget* field = value_fields(fresh.get()).at(i);
                if (!field->isVisible() || !field->isEnabled() || !may_refuse(field))
                    continue;
                SCOPED_TRACE(testing::Message() << field->metaObject()->className() << " #" << i);
                QSignalSpy accepted(fresh.get(), &QDialog::accepted);
                testing_support::enter_field(field, Entry::Tab);
                type_keys(refused_text(field));
                QPushButton* save = save_button_of(*fresh);
                ASSERT_NE(save, nullptr);
                testing_support::click_on(save);
                EXPECT_TRUE(fresh->isVisible());
                EXPECT_EQ(accepted.count(), 0) << "saved with a text the field refused";
                EXPECT_EQ(QApplication::focusWidget(), field);
                EXPECT_TRUE(has_refused_mark(field));
                EXPECT_TRUE(shows_whole(field)) << "refused out of sight";
                ++refusing;
                if (is_number_field(field)) {
                    check_range_refused(field, save, [&] { return accepted.count() > 0; });
                    ++beyond;
                }
            }
        }
    }
    EXPECT_GE(wheeled, 60);
    // gig: date, 3 times, fee, km, rate, interval, end, organizer; contact: rating, birthday;
    // track: bpm, year, minutes, seconds; invoice, offer: 2 dates, quantity, price; payment:
    // amount, date; reminder: days; in two languages
    EXPECT_GE(refusing, 2 * 25);
    // gig: fee, km, rate, interval; contact: rating; track: bpm, year, minutes, seconds; invoice,
    // offer: quantity, price; payment: amount; reminder: days; in two languages
    EXPECT_GE(beyond, 2 * 15);
}

TEST_F(InputFieldsTest, EveryFieldOfEveryPanelIsOfTheFamilyIgnoresTheWheelAndBlocksASaveItRefuses)
{
    // The whole program as it starts: every view and panel of the main window.
    ASSERT_TRUE(ui::init_data_folder());
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    ui::MainWindow& window = *shell->window;
    window.resize(1366, 768);
    ASSERT_TRUE(testing_support::show_active(window));
    // Each section with each of its tabs in turn, so that each field shows once.
    int wheeled = 0;
    for (const ui::Section& section : ui::sections()) {
        window.sidebar()->select(section.key);
        QCoreApplication::processEvents();
        QTabWidget* tabs = window.view(section.key) ? window.view(section.key)->findChild<QTabWidget*>() : nullptr;
        for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
            if (tabs)
                tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            wheeled += check_family_and_wheel(&window, qPrintable(section.key));
        }
    }
    EXPECT_GE(wheeled, 15);

    // Every next-action bar: a due date that is none saves nothing.
    const auto bars = window.findChildren<ui::NextActionBar*>();
    EXPECT_EQ(bars.size(), 4); // contact, gig, invoice, offer
    for (ui::NextActionBar* bar : bars) {
        SCOPED_TRACE(bar->parentWidget()->metaObject()->className());
        QWidget* panel = bar->window();
        bar->set_action(QStringLiteral("Anrufen"), QDate(2026, 12, 30));
        bar->show();
        panel->show();
        QSignalSpy saved(bar, &ui::NextActionBar::save_requested);
        bar->date_field()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->date_field(), Qt::Key_A, Qt::ControlModifier);
        type_keys(QStringLiteral("31.02.2027"));
        bar->request_save();
        QTest::keyClick(bar->text_field(), Qt::Key_Return);
        EXPECT_EQ(saved.count(), 0);
        EXPECT_TRUE(ui::has_refused_mark(bar->date_field()));
        EXPECT_EQ(bar->date_field()->date(), QDate(2026, 12, 30));
    }

    // Every number field of the settings: a number that is none, or beyond the range, keeps its
    // tab's save from writing anything.
    ui::settings::SettingsView& settings = *shell->settings_view;
    QTabWidget* tabs = settings.tabs();
    int refused = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        for (QWidget* field : value_fields(tabs->widget(tab))) {
            auto* box = qobject_cast<QAbstractSpinBox*>(field);
            if (!box || box->isReadOnly())
                continue;
            SCOPED_TRACE(field->objectName().toStdString());
            window.sidebar()->select(QStringLiteral("settings"));
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QString before = box->text();
            prompter.calls.clear();
            testing_support::enter_field(box, Entry::ClickStart);
            type_keys(QStringLiteral("7,5"));
            QPushButton* save = nullptr;
            for (QPushButton* b : tabs->widget(tab)->findChildren<QPushButton*>())
                if (b->objectName().startsWith(QStringLiteral("set_save_")))
                    save = b;
            ASSERT_NE(save, nullptr);
            testing_support::click_on(save);
            EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty()) << "saved";
            EXPECT_EQ(QApplication::focusWidget(), box);
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_EQ(box->text(), before);
            check_range_refused(box, save, [&] { return !prompter.calls_of(QStringLiteral("information")).empty(); });
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_EQ(box->text(), before);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 6); // logo size, the two counters, port, interval, retention

    // The year of each export: a year that is none, or beyond the range, asks for no file.
    struct YearExport {
        const char* section;
        ui::WholeNumberField* year;
        std::vector<QPushButton*> buttons;
    };
    ui::gigs::GigsView& gigs = *shell->gigs_view;
    ui::finance::ExportTab& finance = *shell->finance_view->exports();
    const YearExport exports[] = {
        {"gigs", gigs.year_field(), {gigs.ical_button(), gigs.logbook_csv_button(), gigs.logbook_pdf_button()}},
        {"finance", finance.year_field(), {finance.invoices_button(), finance.offers_button()}},
    };
    for (const YearExport& e : exports) {
        window.sidebar()->select(QString::fromLatin1(e.section));
        QTabWidget* section_tabs = window.view(QString::fromLatin1(e.section))->findChild<QTabWidget*>();
        for (int tab = 0; tab < section_tabs->count(); ++tab)
            if (section_tabs->widget(tab)->isAncestorOf(e.year))
                section_tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const QString before = e.year->text();
        const auto asked_for_a_file = [&] { return !prompter.calls_of(QStringLiteral("get_save_file_name")).empty(); };
        for (QPushButton* button : e.buttons) {
            SCOPED_TRACE(testing::Message() << e.section << ": " << button->text().toStdString());
            prompter.calls.clear();
            testing_support::enter_field(e.year, Entry::ClickStart);
            type_keys(QStringLiteral("20x7"));
            testing_support::click_on(button);
            EXPECT_FALSE(asked_for_a_file()) << "exported with a year that is none";
            EXPECT_EQ(QApplication::focusWidget(), e.year);
            EXPECT_TRUE(ui::has_refused_mark(e.year));
            QTest::keyClick(e.year, Qt::Key_Escape);
            check_range_refused(e.year, button, asked_for_a_file);
            QTest::keyClick(e.year, Qt::Key_Escape);
            EXPECT_EQ(e.year->text(), before);
        }
    }
}

TEST_F(InputFieldsTest, ARefusedCellFarDownTheItemsTableComesIntoView)
{
    // The last of 31 rows typed, the table scrolled back to its top, then Save: the refusal
    // brings the cell into view with the focus and the mark.
    namespace cc = contact_controller;
    const qint64 profile_id = cc::get_default_profile_id();
    cc::create_contact(profile_id, {{QStringLiteral("name"), QStringLiteral("Anna Berg")}});
    for (const char* typed : {"1,2,3", "-5"}) { // no number; one below the range, with a message
        SCOPED_TRACE(typed);
        ui::finance::InvoiceDialog dialog(profile_id);
        dialog.resize(820, 640);
        ASSERT_TRUE(testing_support::show_active(dialog));
        ui::finance::ItemsEditor* items = dialog.editor();
        for (int i = 0; i < 30; ++i)
            items->_add_row(QStringLiteral("Zeile"), 1.0, 10.0, 19.0);
        const int last = items->row_count() - 1;
        items->table()->scrollToBottom();
        QCoreApplication::processEvents();
        testing_support::enter_field(items->price_field(last), Entry::Tab);
        type_keys(QString::fromLatin1(typed));
        items->table()->scrollToTop();
        QCoreApplication::processEvents();
        QWidget* cell = items->price_field(last);
        ASSERT_FALSE(shows_whole(cell)) << "the cell must be out of sight for this case";
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        testing_support::click_on(dialog.save_button());
        EXPECT_EQ(accepted.count(), 0);
        EXPECT_EQ(QApplication::focusWidget(), cell);
        EXPECT_TRUE(ui::has_refused_mark(cell));
        EXPECT_TRUE(shows_whole(cell)) << "refused out of sight";
    }
}

} // namespace
