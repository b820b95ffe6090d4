// The data set of tarvello-seed: one profile, contacts with tags, gigs over several years with
// reminders, tracks and setlists, completed next actions, and invoices and offers with items,
// payments, dunning records and next actions.
//
// The same seed and reference day give the same data on every platform: the random numbers come
// from std::mt19937 alone (the standard distributions and std::shuffle differ between standard
// libraries, so they are not used), and the clock is fixed while the data are written.
//
// Contacts, gigs and tracks are written straight into their tables in batches. Invoices, offers,
// payments, dunning records and their next actions go through the finance rules, with the clock
// set to the day each step happens, so numbers, totals, due dates and statuses are the rules' own.

#include "seed_data.h"

#include "config.h"
#include "controllers/finance_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

using namespace models;
using database::db_session;
using database::Session;
namespace fc = finance_controller;
using seed::Counts;
using seed::Options;

namespace {

// ---------------------------------------------------------------------------------------------
// Vocabulary

const QStringList FIRST_NAMES{
    QStringLiteral("Anna"),      QStringLiteral("Lukas"),    QStringLiteral("Lena"),      QStringLiteral("Jonas"),
    QStringLiteral("Marie"),     QStringLiteral("Felix"),    QStringLiteral("Sophie"),    QStringLiteral("Maximilian"),
    QStringLiteral("Laura"),     QStringLiteral("Paul"),     QStringLiteral("Julia"),     QStringLiteral("Leon"),
    QStringLiteral("Hannah"),    QStringLiteral("Finn"),     QStringLiteral("Lea"),       QStringLiteral("Elias"),
    QStringLiteral("Emma"),      QStringLiteral("Noah"),     QStringLiteral("Mia"),       QStringLiteral("Ben"),
    QStringLiteral("Clara"),     QStringLiteral("Jan"),      QStringLiteral("Katharina"), QStringLiteral("Tobias"),
    QStringLiteral("Sarah"),     QStringLiteral("Moritz"),   QStringLiteral("Johanna"),   QStringLiteral("Niklas"),
    QStringLiteral("Charlotte"), QStringLiteral("Florian"),  QStringLiteral("Greta"),     QStringLiteral("Jürgen"),
    QStringLiteral("Sabine"),    QStringLiteral("Uwe"),      QStringLiteral("Birgit"),    QStringLiteral("Dieter"),
    QStringLiteral("Petra"),     QStringLiteral("Matthias"), QStringLiteral("Ute"),       QStringLiteral("Stefan"),
    QStringLiteral("Jörg"),      QStringLiteral("Björn"),    QStringLiteral("Käthe"),     QStringLiteral("Sören"),
};

// Surnames for the profile, contacts, agency and company names, titled gigs and track artists;
// wherever a name becomes part of an email address or domain, ascii_slug folds its umlauts and ß.
const QStringList LAST_NAMES{
    QStringLiteral("Müller"),   QStringLiteral("Schmidt"),   QStringLiteral("Schneider"), QStringLiteral("Fischer"),
    QStringLiteral("Weber"),    QStringLiteral("Meyer"),     QStringLiteral("Wagner"),    QStringLiteral("Becker"),
    QStringLiteral("Schulz"),   QStringLiteral("Hoffmann"),  QStringLiteral("Schäfer"),   QStringLiteral("Koch"),
    QStringLiteral("Bauer"),    QStringLiteral("Richter"),   QStringLiteral("Klein"),     QStringLiteral("Wolf"),
    QStringLiteral("Schröder"), QStringLiteral("Neumann"),   QStringLiteral("Schwarz"),   QStringLiteral("Zimmermann"),
    QStringLiteral("Braun"),    QStringLiteral("Krüger"),    QStringLiteral("Hartmann"),  QStringLiteral("Lange"),
    QStringLiteral("Werner"),   QStringLiteral("Krause"),    QStringLiteral("Lehmann"),   QStringLiteral("Köhler"),
    QStringLiteral("Herrmann"), QStringLiteral("König"),     QStringLiteral("Walter"),    QStringLiteral("Huber"),
    QStringLiteral("Kaiser"),   QStringLiteral("Fuchs"),     QStringLiteral("Peters"),    QStringLiteral("Jäger"),
    QStringLiteral("Vogel"),    QStringLiteral("Friedrich"), QStringLiteral("Günther"),   QStringLiteral("Keller"),
    QStringLiteral("Berger"),   QStringLiteral("Winkler"),   QStringLiteral("Roth"),      QStringLiteral("Lorenz"),
    QStringLiteral("Baumann"),  QStringLiteral("Albrecht"),  QStringLiteral("Böhm"),      QStringLiteral("Winter"),
};

// Keeps a city's postal code and phone area code with its name, so one pick gives an address and a
// phone number that belong together.
struct City {
    QString name, postal_code, area_code;
};

// Area codes are written without a leading zero, because phone() puts them straight after +49;
// they have two to four digits.
const std::vector<City> CITIES{
    {QStringLiteral("Berlin"), QStringLiteral("10115"), QStringLiteral("30")},
    {QStringLiteral("Hamburg"), QStringLiteral("20095"), QStringLiteral("40")},
    {QStringLiteral("München"), QStringLiteral("80331"), QStringLiteral("89")},
    {QStringLiteral("Köln"), QStringLiteral("50667"), QStringLiteral("221")},
    {QStringLiteral("Frankfurt am Main"), QStringLiteral("60311"), QStringLiteral("69")},
    {QStringLiteral("Stuttgart"), QStringLiteral("70173"), QStringLiteral("711")},
    {QStringLiteral("Düsseldorf"), QStringLiteral("40213"), QStringLiteral("211")},
    {QStringLiteral("Leipzig"), QStringLiteral("04109"), QStringLiteral("341")},
    {QStringLiteral("Dortmund"), QStringLiteral("44135"), QStringLiteral("231")},
    {QStringLiteral("Essen"), QStringLiteral("45127"), QStringLiteral("201")},
    {QStringLiteral("Bremen"), QStringLiteral("28195"), QStringLiteral("421")},
    {QStringLiteral("Dresden"), QStringLiteral("01067"), QStringLiteral("351")},
    {QStringLiteral("Hannover"), QStringLiteral("30159"), QStringLiteral("511")},
    {QStringLiteral("Nürnberg"), QStringLiteral("90402"), QStringLiteral("911")},
    {QStringLiteral("Bochum"), QStringLiteral("44787"), QStringLiteral("234")},
    {QStringLiteral("Bielefeld"), QStringLiteral("33602"), QStringLiteral("521")},
    {QStringLiteral("Bonn"), QStringLiteral("53111"), QStringLiteral("228")},
    {QStringLiteral("Münster"), QStringLiteral("48143"), QStringLiteral("251")},
    {QStringLiteral("Mannheim"), QStringLiteral("68159"), QStringLiteral("621")},
    {QStringLiteral("Karlsruhe"), QStringLiteral("76133"), QStringLiteral("721")},
    {QStringLiteral("Augsburg"), QStringLiteral("86150"), QStringLiteral("821")},
    {QStringLiteral("Wiesbaden"), QStringLiteral("65183"), QStringLiteral("611")},
    {QStringLiteral("Aachen"), QStringLiteral("52062"), QStringLiteral("241")},
    {QStringLiteral("Kiel"), QStringLiteral("24103"), QStringLiteral("431")},
    {QStringLiteral("Chemnitz"), QStringLiteral("09111"), QStringLiteral("371")},
    {QStringLiteral("Magdeburg"), QStringLiteral("39104"), QStringLiteral("391")},
    {QStringLiteral("Freiburg im Breisgau"), QStringLiteral("79098"), QStringLiteral("761")},
    {QStringLiteral("Mainz"), QStringLiteral("55116"), QStringLiteral("6131")},
    {QStringLiteral("Lübeck"), QStringLiteral("23552"), QStringLiteral("451")},
    {QStringLiteral("Erfurt"), QStringLiteral("99084"), QStringLiteral("361")},
    {QStringLiteral("Rostock"), QStringLiteral("18055"), QStringLiteral("381")},
    {QStringLiteral("Kassel"), QStringLiteral("34117"), QStringLiteral("561")},
    {QStringLiteral("Potsdam"), QStringLiteral("14467"), QStringLiteral("331")},
    {QStringLiteral("Würzburg"), QStringLiteral("97070"), QStringLiteral("931")},
    {QStringLiteral("Regensburg"), QStringLiteral("93047"), QStringLiteral("941")},
    {QStringLiteral("Heidelberg"), QStringLiteral("69117"), QStringLiteral("6221")},
    {QStringLiteral("Göttingen"), QStringLiteral("37073"), QStringLiteral("551")},
    {QStringLiteral("Jena"), QStringLiteral("07743"), QStringLiteral("3641")},
    {QStringLiteral("Konstanz"), QStringLiteral("78462"), QStringLiteral("7531")},
    {QStringLiteral("Flensburg"), QStringLiteral("24937"), QStringLiteral("461")},
};

// Every address in the data pairs one of these streets with a random house number.
const QStringList STREETS{
    QStringLiteral("Hauptstraße"),     QStringLiteral("Bahnhofstraße"),   QStringLiteral("Schillerstraße"),
    QStringLiteral("Goethestraße"),    QStringLiteral("Lindenallee"),     QStringLiteral("Gartenweg"),
    QStringLiteral("Kirchplatz"),      QStringLiteral("Am Markt"),        QStringLiteral("Rosenstraße"),
    QStringLiteral("Friedrichstraße"), QStringLiteral("Berliner Straße"), QStringLiteral("Mühlenweg"),
    QStringLiteral("Industriestraße"), QStringLiteral("Hafenstraße"),     QStringLiteral("Brückenstraße"),
    QStringLiteral("Wiesenweg"),       QStringLiteral("Ringstraße"),      QStringLiteral("Kastanienallee"),
    QStringLiteral("Am Kanal"),        QStringLiteral("Königsallee"),
};

// Venue names serve as club company names, as gig locations and as the source named in contact
// notes.
const QStringList VENUES{
    QStringLiteral("Kellerwerk"),
    QStringLiteral("Tanzhalle"),
    QStringLiteral("Zur Alten Mühle"),
    QStringLiteral("Kulturfabrik"),
    QStringLiteral("Hafenbar"),
    QStringLiteral("Stadthalle"),
    QStringLiteral("Schlachthof"),
    QStringLiteral("Gleis 7"),
    QStringLiteral("Bunker"),
    QStringLiteral("Weinberg Festsaal"),
    QStringLiteral("Strandbar Sonnendeck"),
    QStringLiteral("Gasthof Zum Hirschen"),
    QStringLiteral("Alte Brauerei"),
    QStringLiteral("Lokschuppen"),
    QStringLiteral("Kesselhaus"),
    QStringLiteral("Palais am See"),
    QStringLiteral("Schloss Hohenfels"),
    QStringLiteral("Bootshaus"),
    QStringLiteral("Zeche Carl"),
    QStringLiteral("Tanzscheune"),
    QStringLiteral("Sternwarte Lounge"),
    QStringLiteral("Gutshof Lindenhain"),
};

// Short words for agency and association names, "DJ ..." track artists and setlist names.
const QStringList WORDS{
    QStringLiteral("Nordlicht"),   QStringLiteral("Sonnendeck"), QStringLiteral("Klangwerk"),
    QStringLiteral("Feierwerk"),   QStringLiteral("Tanzwerk"),   QStringLiteral("Rheinklang"),
    QStringLiteral("Lichtblick"),  QStringLiteral("Taktgeber"),  QStringLiteral("Festzelt"),
    QStringLiteral("Stadtkultur"), QStringLiteral("Bühnenreif"), QStringLiteral("Nachtschicht"),
};

// Titles holding %1 get a surname filled in by insert_gigs, so "Hochzeit %1" can become "Hochzeit
// Weber"; the others are used as they stand.
const QStringList GIG_TITLES{
    QStringLiteral("Hochzeit %1"), QStringLiteral("Firmenfeier %1"),  QStringLiteral("Clubnacht"),
    QStringLiteral("Sommerfest"),  QStringLiteral("Geburtstag %1"),   QStringLiteral("Weihnachtsfeier"),
    QStringLiteral("Abiball"),     QStringLiteral("Stadtfest"),       QStringLiteral("Silvesterparty"),
    QStringLiteral("Vereinsfest"), QStringLiteral("Open Air"),        QStringLiteral("After-Work-Party"),
    QStringLiteral("Jubiläum %1"), QStringLiteral("Residency-Abend"), QStringLiteral("Live-Stream"),
};

// Gig categories, stored as free text; each gig gets one.
const QStringList CATEGORIES{
    QStringLiteral("Club"),           QStringLiteral("Festival"),
    QStringLiteral("Hochzeit"),       QStringLiteral("Firmenveranstaltung"),
    QStringLiteral("Private Feier"),  QStringLiteral("Open Air"),
    QStringLiteral("Bar / Lounge"),   QStringLiteral("Residency"),
    QStringLiteral("Radio / Stream"), QStringLiteral("Sonstiges"),
};

// pay() picks one method for each payment record it writes.
const QStringList PAYMENT_METHODS{QStringLiteral("Überweisung"), QStringLiteral("Bar"),    QStringLiteral("PayPal"),
                                  QStringLiteral("Stripe"),      QStringLiteral("Klarna"), QStringLiteral("Scheck")};

// A track title is one or two of these words followed by a version suffix.
const QStringList TRACK_WORDS{
    QStringLiteral("Midnight"),     QStringLiteral("Velvet"),    QStringLiteral("Echo"),
    QStringLiteral("Sonne"),        QStringLiteral("Nachtflug"), QStringLiteral("Tiefenrausch"),
    QStringLiteral("Lichter"),      QStringLiteral("Fernweh"),   QStringLiteral("Neon"),
    QStringLiteral("Horizont"),     QStringLiteral("Gravity"),   QStringLiteral("Sommerregen"),
    QStringLiteral("Pulse"),        QStringLiteral("Kometen"),   QStringLiteral("Afterglow"),
    QStringLiteral("Stadtrand"),    QStringLiteral("Golden"),    QStringLiteral("Blaue Stunde"),
    QStringLiteral("Rush"),         QStringLiteral("Wolken"),    QStringLiteral("Tide"),
    QStringLiteral("Morgengrauen"), QStringLiteral("Satellite"), QStringLiteral("Funken"),
};

// The two empty entries make two picks in six, a third of the titles, come out without a suffix;
// the suffixes start with a space so they can be appended directly.
const QStringList TRACK_VERSIONS{QString(),
                                 QString(),
                                 QStringLiteral(" (Original Mix)"),
                                 QStringLiteral(" (Extended Mix)"),
                                 QStringLiteral(" (Radio Edit)"),
                                 QStringLiteral(" (Remix)")};

// Tempo range of a genre in BPM; insert_tracks draws a tempo with both ends included.
struct Genre {
    QString name;
    int bpm_low, bpm_high;
};

// In every entry the low end lies below the high end, so between() draws within the range instead
// of returning the low end.
const std::vector<Genre> GENRES{
    {QStringLiteral("House"), 118, 128},       {QStringLiteral("Deep House"), 115, 124},
    {QStringLiteral("Techno"), 125, 140},      {QStringLiteral("Disco"), 110, 124},
    {QStringLiteral("Pop"), 95, 128},          {QStringLiteral("Schlager"), 100, 140},
    {QStringLiteral("Drum & Bass"), 170, 176}, {QStringLiteral("Hip-Hop"), 85, 100},
    {QStringLiteral("Rock"), 100, 150},        {QStringLiteral("Latin"), 95, 110},
};

// About 70 % of the tracks get one of these as their label.
const QStringList LABELS{
    QStringLiteral("Kompakt"),         QStringLiteral("Dial"),       QStringLiteral("Get Physical"),
    QStringLiteral("Stil vor Talent"), QStringLiteral("Ostgut Ton"), QStringLiteral("Sony Music"),
    QStringLiteral("Universal"),       QStringLiteral("Katermukke"), QStringLiteral("Poker Flat")};

// ---------------------------------------------------------------------------------------------

/// Random choices from std::mt19937 only, so that a seed means the same data everywhere.
class Random {
  public:
    // The engine is seeded once and shared by every step of fill, so the data depend on the order
    // of all draws: adding, removing or moving a single draw changes every value drawn after it.
    explicit Random(quint32 seed) : _engine(seed) {}
    /// A whole number from `low` to `high`, both included.
    int between(int low, int high)
    {
        // A one-value range returns without drawing, so picking from a one-element list leaves the
        // engine where it was.
        if (high <= low)
            return low;
        // Maps the engine's 32-bit output onto the range by remainder: between(1, 5) takes the
        // output modulo 5, which gives 0 to 4, and adds 1. The widest range used here, 100000000
        // to 999999999, still fits in an int.
        return low + int(_engine() % quint32(high - low + 1));
    }
    /// True in `percent` of the calls.
    bool chance(int percent) { return between(0, 99) < percent; }
    // Callers here pass only non-empty lists; each pick uses exactly one draw unless the list has
    // a single entry.
    const QString& pick(const QStringList& list) { return list[between(0, int(list.size()) - 1)]; }
    // Same for vectors; insert_setlists checks tracks and gigs for emptiness before picking from
    // them, and the tag list always holds the eight tags.
    template <class T> const T& pick(const std::vector<T>& list)
    {
        return list[std::size_t(between(0, int(list.size()) - 1))];
    }
    /// Fisher-Yates with our own numbers.
    template <class T> void shuffle(std::vector<T>& list)
    {
        // Walks from the last index down and swaps each element with one at an index from 0 up to
        // its own. Three elements take two draws, between(0, 2) and then between(0, 1); lists of
        // zero or one element take none.
        for (int i = int(list.size()) - 1; i > 0; --i)
            std::swap(list[std::size_t(i)], list[std::size_t(between(0, i))]);
    }

  private:
    // The standard fixes the output sequence of std::mt19937 for a given seed, and that is what
    // lets a seed repeat across standard libraries.
    std::mt19937 _engine;
};

// Rows written per db_session call for contacts, gigs, tracks, tag links and reminders; 1234
// contacts are written in sessions of 500, 500 and 234.
constexpr int BATCH = 500;

/// Fixes the clock at `hour` o'clock local time of `day`.
void set_clock(const QDate& day, int hour = 10)
{
    // Local time on the full hour. Callers use 9 for offers, 10 for invoices, dunning and their
    // statuses, 11 for payments and 12 for plain rows, and the finance rules read this moment as
    // now.
    platform::clock::set_fixed_now(QDateTime(day, QTime(hour, 0)));
}

// Turns a name into lower-case ASCII letters and digits for email addresses, domains and web
// addresses, so "Hafenbar Köln" becomes "hafenbarkoeln".
QString ascii_slug(QString text)
{
    // Lowering the case first lets the replacements below catch Ä, Ö and Ü as well.
    text = text.toLower();
    text.replace(QStringLiteral("ä"), QStringLiteral("ae"))
        .replace(QStringLiteral("ö"), QStringLiteral("oe"))
        .replace(QStringLiteral("ü"), QStringLiteral("ue"))
        .replace(QStringLiteral("ß"), QStringLiteral("ss"));
    // Everything else is dropped, including spaces, hyphens, dots and any accented letter not
    // replaced above.
    QString slug;
    for (QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            slug += c;
    return slug;
}

// A landline number made of the city's area code and six or seven digits, such as "+49 30
// 4821733".
QString phone(Random& r, const City& city)
{
    return QStringLiteral("+49 %1 %2").arg(city.area_code).arg(r.between(100000, 9999999));
}

// ---------------------------------------------------------------------------------------------
// Direct inserts: profile, contacts, gigs, tracks

qint64 insert_profile(Random& r)
{
    // Writes the profile in its own session and returns its id for every row that belongs to it.
    // The draws come in this order: city, first name, last name, street, house number, phone, then
    // the number groups.
    return db_session([&](Session& s) {
        const City& city = r.pick(CITIES);
        Profile p;
        // The two declarators are initialised in order, so the first name is always drawn before
        // the last name.
        const QString first = r.pick(FIRST_NAMES), last = r.pick(LAST_NAMES);
        p.name = first + QLatin1Char(' ') + last;
        // The company name reuses the first name drawn above and makes no new draw.
        p.company = QStringLiteral("DJ %1 – Musik für Ihre Feier").arg(first);
        p.address = QStringLiteral("%1 %2").arg(r.pick(STREETS)).arg(r.between(1, 120));
        p.city = city.name;
        p.postal_code = city.postal_code;
        p.email = QStringLiteral("%1@%2-events.de").arg(ascii_slug(first), ascii_slug(last));
        p.phone = phone(r, city);
        p.website = QStringLiteral("https://www.dj-%1.de").arg(ascii_slug(first));
        // Chained .arg calls are sequenced under C++17: each call's object is evaluated before its
        // argument. The three groups are therefore drawn left to right on every compiler.
        p.tax_number =
            QStringLiteral("%1/%2/%3").arg(r.between(10, 99)).arg(r.between(100, 999)).arg(r.between(10000, 99999));
        p.tax_id = QStringLiteral("DE%1").arg(r.between(100000000, 999999999));
        // Six groups of random digits laid out like an IBAN, drawn left to right for the same
        // reason as above.
        p.bank_iban = QStringLiteral("DE%1 %2 %3 %4 %5 %6")
                          .arg(r.between(10, 99))
                          .arg(r.between(1000, 9999))
                          .arg(r.between(1000, 9999))
                          .arg(r.between(1000, 9999))
                          .arg(r.between(1000, 9999))
                          .arg(r.between(10, 99));
        p.bank_bic = QStringLiteral("COBADEFFXXX");
        p.bank_name = QStringLiteral("Commerzbank");
        // This is the only profile written, and it is marked as the default.
        p.is_default = true;
        s.insert(p);
        // The id is read after s.insert, so it holds the id the session gave the new row.
        return p.id;
    });
}

// Writes `count` contacts in batches and returns their ids in insert order; a count of 0 opens no
// session and returns an empty list. `today` only anchors the next-action dates.
std::vector<qint64> insert_contacts(Random& r, qint64 profile_id, int count, const QDate& today)
{
    std::vector<qint64> ids;
    // `done` moves on only after a whole batch is written, which is why the loop header has no
    // increment.
    for (int done = 0; done < count;) {
        const int batch = std::min(BATCH, count - done);
        db_session([&](Session& s) {
            for (int i = 0; i < batch; ++i) {
                const City& city = r.pick(CITIES);
                const QString first = r.pick(FIRST_NAMES), last = r.pick(LAST_NAMES);
                Contact c;
                c.profile_id = profile_id;
                c.name = first + QLatin1Char(' ') + last;
                // One roll picks the type: 0–29 club (30 %), 30–44 agency (15 %), 45–84 private
                // (40 %), 85–99 other (15 %). Only private contacts have no company, and only they
                // can get a birthday.
                const int kind = r.between(0, 99);
                QString domain;
                if (kind < 30) {
                    c.contact_type = ContactType::CLUB;
                    // A club is named after a venue and the contact's city, such as "Hafenbar
                    // Kiel".
                    c.company = QStringLiteral("%1 %2").arg(r.pick(VENUES), city.name);
                } else if (kind < 45) {
                    c.contact_type = ContactType::AGENCY;
                    c.company = r.chance(50) ? QStringLiteral("Agentur %1").arg(r.pick(WORDS))
                                             : QStringLiteral("%1 Booking & Events").arg(r.pick(LAST_NAMES));
                } else if (kind < 85) {
                    c.contact_type = ContactType::PRIVATE;
                    // Days stop at 28, so every month gives a valid date.
                    if (r.chance(30))
                        c.birthday = QDate(r.between(1950, 2004), r.between(1, 12), r.between(1, 28));
                } else {
                    c.contact_type = ContactType::OTHER;
                    c.company = r.chance(50) ? QStringLiteral("%1 GmbH").arg(r.pick(LAST_NAMES))
                                             : QStringLiteral("%1 e.V.").arg(r.pick(WORDS));
                }
                // Contacts with a company mail from a domain made from the company name, so
                // "Hafenbar Kiel" gives "hafenbarkiel.de"; private contacts get one of the four
                // listed mail domains.
                domain = c.company ? ascii_slug(*c.company) + QStringLiteral(".de")
                                   : r.pick(QStringList{QStringLiteral("web.de"), QStringLiteral("gmx.de"),
                                                        QStringLiteral("t-online.de"), QStringLiteral("gmail.com")});
                c.address = QStringLiteral("%1 %2").arg(r.pick(STREETS)).arg(r.between(1, 150));
                c.city = city.name;
                c.postal_code = city.postal_code;
                c.phone = phone(r, city);
                // 40 % get a second, mobile-style number: "+49 1", then 50 to 79, then seven
                // digits.
                if (r.chance(40))
                    c.phone2 = QStringLiteral("+49 1%1 %2").arg(r.between(50, 79)).arg(r.between(1000000, 9999999));
                c.email = QStringLiteral("%1.%2@%3").arg(ascii_slug(first), ascii_slug(last), domain);
                // Only contacts with a company can get a website, and it sits on the same domain
                // as their email.
                if (c.company && r.chance(50))
                    c.website = QStringLiteral("https://www.") + domain;
                // The other 30 % have no rating.
                if (r.chance(70))
                    c.rating = r.between(1, 5);
                if (r.chance(15))
                    c.notes = QStringLiteral("Kennt uns über %1.").arg(r.pick(VENUES));
                // About 8 % get an open next action dated from 20 days before to 40 days after the
                // reference day, so some of these are already overdue.
                if (r.chance(8)) {
                    c.next_action = QStringLiteral("Wegen Saisonplanung anrufen");
                    c.next_action_date = today.addDays(r.between(-20, 40));
                }
                s.insert(c);
                // The insert sets c.id; the collected ids feed gigs, tags and finance documents.
                ids.push_back(c.id);
            }
        });
        done += batch;
    }
    return ids;
}

// The fields of each gig that later steps need: invoices, offers, reminders, setlists and
// completed actions use these copies instead of reading the gigs back.
struct GigInfo {
    qint64 id;
    // Empty for gigs without a contact; fill leaves such gigs out of invoices and offers.
    std::optional<qint64> contact_id;
    QDate date;
    GigStatus status;
    QString title, venue;
    double fee_net, tax_rate;
    // Set for about 70 % of the gigs; when it is set, items_for adds a travel-cost line.
    std::optional<double> travel_km;
};

// Writes `count` gigs in batches on days from first_day to last_day, both included; a gig's status
// depends on whether its day lies before `today`.
std::vector<GigInfo> insert_gigs(Random& r, qint64 profile_id, const std::vector<qint64>& contacts, int count,
                                 const QDate& first_day, const QDate& last_day, const QDate& today)
{
    std::vector<GigInfo> gigs;
    // With --years 1 the range runs from six months before to six months after the reference day,
    // so span comes to about 365 days.
    const int span = int(first_day.daysTo(last_day));
    for (int done = 0; done < count;) {
        const int batch = std::min(BATCH, count - done);
        db_session([&](Session& s) {
            for (int i = 0; i < batch; ++i) {
                const City& city = r.pick(CITIES);
                Gig g;
                g.profile_id = profile_id;
                // With no contacts, && skips the roll, so no number is drawn and the gig has no
                // contact; otherwise 95 % of gigs get a contact chosen by index.
                if (!contacts.empty() && r.chance(95))
                    g.contact_id = contacts[std::size_t(r.between(0, int(contacts.size()) - 1))];
                g.date = first_day.addDays(r.between(0, span));
                const QString& title = r.pick(GIG_TITLES);
                g.title = title.contains(QStringLiteral("%1")) ? title.arg(r.pick(LAST_NAMES)) : title;
                const int start_hour = r.between(18, 23);
                // Start times run from 18:00 to 23:30 in half hours.
                g.start_time = QTime(start_hour, r.chance(50) ? 0 : 30);
                // QTime::addSecs wraps past midnight, so a 23:30 start plus four hours gives an
                // end of 03:30.
                g.end_time = g.start_time->addSecs(3600 * r.between(3, 6));
                if (r.chance(60))
                    g.soundcheck_time = g.start_time->addSecs(-3600 * r.between(1, 3));
                g.location_name = r.pick(VENUES);
                g.location_address = QStringLiteral("%1 %2").arg(r.pick(STREETS)).arg(r.between(1, 150));
                g.location_city = city.name;
                // A gig on the reference day itself counts as upcoming.
                const bool past = g.date < today;
                const int roll = r.between(0, 99);
                // Past gigs are 85 % completed, 10 % cancelled and 5 % still confirmed. Upcoming
                // gigs are 45 % confirmed, 30 % inquiry, 20 % offer sent and 5 % cancelled, and
                // are never completed.
                if (past)
                    g.status = roll < 85   ? GigStatus::COMPLETED
                               : roll < 95 ? GigStatus::CANCELLED
                                           : GigStatus::CONFIRMED;
                else
                    g.status = roll < 45   ? GigStatus::CONFIRMED
                               : roll < 75 ? GigStatus::INQUIRY
                               : roll < 95 ? GigStatus::OFFER_SENT
                                           : GigStatus::CANCELLED;
                // Net fees are multiples of 50 from 200 to 2500.
                g.fee_net = 50.0 * r.between(4, 50);
                g.tax_rate = r.chance(95) ? 19.0 : 0.0;
                // Gross follows from net and rate: 800 net at 19 % gives 952.00, and at 0 % gross
                // equals net.
                g.fee_gross = fc::round_cents(*g.fee_net * (1.0 + *g.tax_rate / 100.0));
                if (r.chance(70))
                    g.travel_km = double(r.between(5, 350));
                g.category = r.pick(CATEGORIES);
                if (r.chance(20))
                    g.notes = QStringLiteral("Anlage vor Ort, eigenes Pult mitbringen.");
                // Only upcoming gigs get an open next action. It falls 3 to 21 days before the gig
                // and may already lie before the reference day.
                if (!past && r.chance(15)) {
                    g.next_action = QStringLiteral("Ablauf mit Veranstalter abstimmen");
                    g.next_action_date = g.date.addDays(-r.between(3, 21));
                }
                s.insert(g);
                // The optional fields dereferenced here were all set above in this same iteration.
                gigs.push_back(GigInfo{g.id, g.contact_id, g.date, g.status, g.title, *g.location_name, *g.fee_net,
                                       *g.tax_rate, g.travel_km});
            }
        });
        done += batch;
    }
    return gigs;
}

// Writes `count` tracks in batches; `last_year` caps the release year, and fill passes the
// reference day's year.
std::vector<qint64> insert_tracks(Random& r, qint64 profile_id, int count, int last_year)
{
    std::vector<qint64> ids;
    for (int done = 0; done < count;) {
        const int batch = std::min(BATCH, count - done);
        db_session([&](Session& s) {
            for (int i = 0; i < batch; ++i) {
                const Genre& genre = r.pick(GENRES);
                Track t;
                // The other 20 % have no profile.
                if (r.chance(80))
                    t.profile_id = profile_id;
                t.title = r.pick(TRACK_WORDS) + (r.chance(50) ? QLatin1Char(' ') + r.pick(TRACK_WORDS) : QString()) +
                          r.pick(TRACK_VERSIONS);
                t.artist = r.chance(50) ? r.pick(FIRST_NAMES) + QLatin1Char(' ') + r.pick(LAST_NAMES)
                                        : QStringLiteral("DJ %1").arg(r.pick(WORDS));
                // 70 % get a whole BPM, the rest one in tenth steps: for House the draw runs from
                // 1180 to 1280, and 1234 becomes 123.4.
                t.bpm = r.chance(70) ? double(r.between(genre.bpm_low, genre.bpm_high))
                                     : r.between(genre.bpm_low * 10, genre.bpm_high * 10) / 10.0;
                // A key number from 1 to 12 with A or B, which makes 24 possible keys.
                t.key = QStringLiteral("%1%2")
                            .arg(r.between(1, 12))
                            .arg(r.chance(50) ? QLatin1Char('A') : QLatin1Char('B'));
                t.genre = genre.name;
                if (r.chance(70))
                    t.label = r.pick(LABELS);
                t.year = r.between(1975, last_year);
                // Durations run from 150 to 480 seconds, that is 2:30 to 8:00.
                t.duration_sec = r.between(150, 480);
                s.insert(t);
                ids.push_back(t.id);
            }
        });
        done += batch;
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Invoices and offers through the finance rules

fc::ItemMaps items_for(Random& r, const GigInfo* gig)
{
    // Builds the item list handed to the finance rules, which compute the totals from it. With a
    // gig, it holds a line at the gig's net fee and tax rate and, when travel_km is set, a
    // tax-free travel line with the km as quantity at config::DEFAULT_TRAVEL_RATE; these lines
    // take no draws. Without a gig, it holds a DJ-Set line of three to six units at 100 to 300 in
    // steps of 25.
    fc::ItemMaps items;
    if (gig) {
        // The description joins title and venue, such as "Clubnacht – Bunker".
        items << QVariantMap{{QStringLiteral("description"), QStringLiteral("%1 – %2").arg(gig->title, gig->venue)},
                             {QStringLiteral("quantity"), 1.0},
                             {QStringLiteral("unit_price"), gig->fee_net},
                             {QStringLiteral("tax_rate"), gig->tax_rate}};
        if (gig->travel_km)
            items << QVariantMap{
                {QStringLiteral("description"), QStringLiteral("Fahrtkosten (%1 km)").arg(*gig->travel_km)},
                {QStringLiteral("quantity"), *gig->travel_km},
                {QStringLiteral("unit_price"), config::DEFAULT_TRAVEL_RATE},
                {QStringLiteral("tax_rate"), 0.0}};
    } else {
        items << QVariantMap{{QStringLiteral("description"), QStringLiteral("DJ-Set")},
                             {QStringLiteral("quantity"), double(r.between(3, 6))},
                             {QStringLiteral("unit_price"), 25.0 * r.between(4, 12)},
                             {QStringLiteral("tax_rate"), 19.0}};
    }
    // Extras can come with any document: 25 % add a technics line from 100 to 450 in steps of 10.
    if (r.chance(25))
        items << QVariantMap{{QStringLiteral("description"), QStringLiteral("Licht- und Tontechnik")},
                             {QStringLiteral("quantity"), 1.0},
                             {QStringLiteral("unit_price"), 10.0 * r.between(10, 45)},
                             {QStringLiteral("tax_rate"), 19.0}};
    // 10 % add one to three extension hours at 75 each.
    if (r.chance(10))
        items << QVariantMap{{QStringLiteral("description"), QStringLiteral("Verlängerung je Stunde")},
                             {QStringLiteral("quantity"), double(r.between(1, 3))},
                             {QStringLiteral("unit_price"), 75.0},
                             {QStringLiteral("tax_rate"), 19.0}};
    return items;
}

// A planned invoice or offer before it is written: its day, the gig it bills if any, and the
// contact it goes to.
struct Document {
    QDate date;
    // Points into the vector fill got from insert_gigs. That vector is not changed afterwards, so
    // the pointer stays valid while the documents are written.
    const GigInfo* gig = nullptr;
    // plan_documents always sets it, either from the gig or from a random contact.
    qint64 contact_id = 0;
};

/// Documents for `count` of the candidate gigs (others without a gig), in date order so that the
/// numbers rise with the dates.
std::vector<Document> plan_documents(Random& r, const std::vector<const GigInfo*>& candidates, int count,
                                     const std::vector<qint64>& contacts, const QDate& first_day, const QDate& today,
                                     int days_from_gig_low, int days_from_gig_high)
{
    // A shuffled copy decides which candidates get a document. With 100 candidates and count 40,
    // the first 40 after the shuffle are used; with count 120, the last 20 documents have no gig.
    std::vector<const GigInfo*> chosen = candidates;
    r.shuffle(chosen);
    std::vector<Document> docs;
    for (int i = 0; i < count; ++i) {
        Document d;
        if (i < int(chosen.size())) {
            d.gig = chosen[std::size_t(i)];
            // fill passes only candidates with a contact set, so this optional holds a value.
            d.contact_id = *d.gig->contact_id;
            // Invoices pass 1..4, which places them days after the gig; offers pass -90..-14,
            // which places them before it.
            d.date = d.gig->date.addDays(r.between(days_from_gig_low, days_from_gig_high));
        } else {
            // A document without a gig goes to a random contact on a random day between first_day
            // and today. This needs contacts to be non-empty, and fill checks that before calling.
            d.contact_id = contacts[std::size_t(r.between(0, int(contacts.size()) - 1))];
            d.date = first_day.addDays(r.between(0, int(first_day.daysTo(today))));
        }
        // Keeps every document within first_day..today: an invoice four days after yesterday's gig
        // moves to today, and an offer 90 days before a gig in the first month moves to first_day.
        d.date = std::clamp(d.date, first_day, today);
        docs.push_back(d);
    }
    // The sort is stable, so documents on the same day keep their planned order and the result
    // does not depend on the sort implementation.
    std::stable_sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) { return a.date < b.date; });
    return docs;
}

// Tallies of the finance rows written; fill copies them into Counts at the end.
struct FinanceCounts {
    int invoices = 0, offers = 0, payments = 0, dunning = 0;
};

// Records one payment with the clock at 11:00 on the payment day, so the rules see it happen on
// that day.
void pay(Random& r, FinanceCounts& counts, qint64 invoice_id, double amount, QDate day, const QDate& today)
{
    // A planned day after the reference day is pulled back to it, so no payment lies in the
    // future.
    day = std::min(day, today);
    set_clock(day, 11);
    fc::add_payment(invoice_id, amount, day, r.pick(PAYMENT_METHODS));
    ++counts.payments;
}

// Writes each planned invoice at 10:00 on its day. One roll and the invoice's age then decide what
// happens to it, and each later step runs with the clock set to the day it happens.
void seed_invoices(Random& r, FinanceCounts& counts, qint64 profile_id, const std::vector<Document>& docs,
                   const QDate& today)
{
    for (const Document& d : docs) {
        set_clock(d.date);
        // Every header has the contact and the date; the gig link is added only for documents with
        // a gig.
        QVariantMap header{{QStringLiteral("contact_id"), d.contact_id}, {QStringLiteral("date"), d.date}};
        if (d.gig)
            header[QStringLiteral("gig_id")] = d.gig->id;
        if (r.chance(20))
            header[QStringLiteral("notes")] = QStringLiteral("Vielen Dank für die gute Zusammenarbeit!");
        // The rules return the invoice with amount_gross and due_date filled in, and the code
        // below reads both as the rules set them.
        const Invoice inv = fc::create_invoice(profile_id, header, items_for(r, d.gig));
        ++counts.invoices;
        const double gross = *inv.amount_gross;
        const QDate due = *inv.due_date;
        // Days from the invoice date to the reference day; never negative, because plan_documents
        // clamps dates to today.
        const qint64 age = d.date.daysTo(today);
        const int roll = r.between(0, 99);

        // A quarter of the invoices at most 45 days old stay drafts, and no later step touches
        // them.
        if (age <= 45 && roll < 25)
            continue; // still a draft
        // The invoice is sent on its own date, because the last set_clock call was for d.date.
        fc::set_invoice_status(inv.id, InvoiceStatus::SENT);
        // Drawn for every sent invoice, even on paths that never pay, so each sent invoice uses up
        // this number.
        const QDate pay_day = d.date.addDays(r.between(2, 40));
        // For invoices older than 45 days the roll decides: 0–64 paid in full (65 %), 65–79 paid
        // in two parts (15 %), 80–84 paid in part (5 %), 85–89 cancelled (5 %), 90–94 dunned (5
        // %), 95–99 marked paid (5 %).
        if (age > 45) {
            if (roll < 65) {
                pay(r, counts, inv.id, gross, pay_day, today);
            } else if (roll < 80) {
                // The second part is gross minus the first, so the two add up to gross whichever
                // way the half is rounded; 952.00 splits into 476.00 and 476.00.
                const double first = fc::round_cents(gross * 0.5);
                pay(r, counts, inv.id, first, pay_day, today);
                // The second payment comes 7 to 30 days after the first, and pay() caps it at
                // today.
                pay(r, counts, inv.id, fc::round_cents(gross - first), pay_day.addDays(r.between(7, 30)), today);
            } else if (roll < 85) {
                // Pays a share from 20 to 70 % and leaves the rest open; 952.00 at 35 % gives
                // 333.20.
                pay(r, counts, inv.id, fc::round_cents(gross * r.between(20, 70) / 100.0), pay_day, today);
            } else if (roll < 90) {
                // Cancelled the day before the planned payment day, or on the reference day when
                // that day is not before it.
                set_clock(pay_day.addDays(-1) < today ? pay_day.addDays(-1) : today);
                fc::set_invoice_status(inv.id, InvoiceStatus::CANCELLED);
            } else if (roll < 95) {
                // Unpaid: reminded up to three times, each a couple of weeks after the last.
                const int levels = r.between(1, fc::MAX_DUNNING_LEVEL);
                // Levels 1, 2 and 3 are dated 7, 21 and 35 days after the due date. The loop stops
                // at the first level past the reference day, so a recently due invoice may get
                // fewer reminders or none.
                for (int level = 1; level <= levels; ++level) {
                    const QDate day = due.addDays(7 + 14 * (level - 1));
                    if (day > today)
                        break;
                    set_clock(day);
                    // Written with the clock on that day, so the rules date the dunning record
                    // there.
                    fc::create_dunning(inv.id);
                    ++counts.dunning;
                }
                if (r.chance(50)) {
                    // Sets the clock three days after the due date, or to today if that comes
                    // first, before adding a next action due ten days after the due date.
                    set_clock(std::min(due.addDays(3), today));
                    fc::set_invoice_next_action(inv.id, QStringLiteral("Zahlungseingang prüfen"), due.addDays(10));
                }
            } else {
                // Sets the status straight to paid on the payment day, capped at today.
                set_clock(std::min(pay_day, today));
                fc::set_invoice_status(inv.id, InvoiceStatus::PAID); // marked paid, no payment record
            }
        } else if (roll < 65) {
            // Sent invoices at most 45 days old: roll 25–64 stay open, 30 % of them with a next
            // action two days after the due date; 65–89 are paid in full; 90–99 are paid 30 %.
            if (r.chance(30))
                fc::set_invoice_next_action(inv.id, QStringLiteral("Zahlungseingang prüfen"), due.addDays(2));
        } else if (roll < 90) {
            // The full payment may be planned after today; pay() then moves it to the reference
            // day.
            pay(r, counts, inv.id, gross, pay_day, today);
        } else {
            pay(r, counts, inv.id, fc::round_cents(gross * 0.3), pay_day, today);
        }
    }
}

// Writes each planned offer at 09:00 on its day, valid for 30 days, then sets a status that
// follows its gig.
void seed_offers(Random& r, FinanceCounts& counts, qint64 profile_id, const std::vector<Document>& docs,
                 const QDate& today)
{
    for (const Document& d : docs) {
        set_clock(d.date, 9);
        QVariantMap header{{QStringLiteral("contact_id"), d.contact_id},
                           {QStringLiteral("date"), d.date},
                           {QStringLiteral("valid_until"), d.date.addDays(30)}};
        if (d.gig)
            header[QStringLiteral("gig_id")] = d.gig->id;
        const Offer offer = fc::create_offer(profile_id, header, items_for(r, d.gig));
        ++counts.offers;
        // Offers start from SENT. A DRAFT offer stays as the rules created it, since no status
        // call is made for it.
        OfferStatus status = OfferStatus::SENT;
        if (d.gig) {
            // Offers for a gig follow that gig: an inquiry gives a draft, an offer-sent gig a sent
            // offer, a confirmed or completed gig an accepted one, and a cancelled gig a rejected
            // one. No number is drawn here.
            switch (d.gig->status) {
            case GigStatus::INQUIRY:
                status = OfferStatus::DRAFT;
                break;
            case GigStatus::OFFER_SENT:
                status = OfferStatus::SENT;
                break;
            case GigStatus::CONFIRMED:
            case GigStatus::COMPLETED:
                status = OfferStatus::ACCEPTED;
                break;
            case GigStatus::CANCELLED:
                status = OfferStatus::REJECTED;
                break;
            }
        } else {
            // Offers without a gig are 50 % accepted, 25 % rejected and 25 % sent.
            const int roll = r.between(0, 99);
            status = roll < 50 ? OfferStatus::ACCEPTED : roll < 75 ? OfferStatus::REJECTED : OfferStatus::SENT;
        }
        // A sent offer dated more than 60 days before the reference day is set to expired instead.
        if (status == OfferStatus::SENT && d.date.daysTo(today) > 60)
            status = OfferStatus::EXPIRED;
        // The status is set with the clock still at 09:00 on the offer day.
        if (status != OfferStatus::DRAFT)
            fc::set_offer_status(offer.id, status);
        // 40 % of open offers, sent or draft, get a next action a week after their date; the roll
        // is drawn only for open offers.
        if ((status == OfferStatus::SENT || status == OfferStatus::DRAFT) && r.chance(40))
            fc::set_offer_next_action(offer.id, QStringLiteral("Beim Veranstalter nachfassen"), d.date.addDays(7));
    }
}

// ---------------------------------------------------------------------------------------------
// Tags, reminders, setlists and completed next actions, written straight into their tables

const QStringList TAG_NAMES{QStringLiteral("VIP"),     QStringLiteral("Stammkunde"), QStringLiteral("Hochzeit"),
                            QStringLiteral("Firma"),   QStringLiteral("Festival"),   QStringLiteral("Neu"),
                            QStringLiteral("Rückruf"), QStringLiteral("Presse")};

// Each reminder stores one of these as its type.
const QStringList REMINDER_TYPES{QStringLiteral("email"), QStringLiteral("call"), QStringLiteral("todo")};

// Texts for the completed next actions that insert_done_actions logs.
const QStringList DONE_ACTIONS{QStringLiteral("Vertrag verschickt"),  QStringLiteral("Technik mit dem Club geklärt"),
                               QStringLiteral("Anzahlung erhalten"),  QStringLiteral("Rückruf erledigt"),
                               QStringLiteral("Setlist abgestimmt"), QStringLiteral("Angebot nachgefasst")};

/// Links 40 % of the contacts to one or two of the tags; returns the number of links.
int insert_tags(Random& r, const std::vector<qint64>& contacts)
{
    // Writes all eight tags in one session first, even when there are no contacts; their ids feed
    // the links below.
    std::vector<qint64> tag_ids;
    db_session([&](Session& s) {
        for (const QString& name : TAG_NAMES) {
            Tag tag;
            tag.name = name;
            s.insert(tag);
            tag_ids.push_back(tag.id);
        }
    });
    int links = 0;
    // Batches run over contact indices, from done to done + batch.
    for (std::size_t done = 0; done < contacts.size();) {
        const std::size_t batch = std::min<std::size_t>(BATCH, contacts.size() - done);
        db_session([&](Session& s) {
            for (std::size_t i = done; i < done + batch; ++i) {
                // 40 % of the contacts get at least one tag.
                if (!r.chance(40))
                    continue;
                const qint64 first = r.pick(tag_ids);
                ContactTag link{contacts[i], first};
                s.insert(link);
                ++links;
                // A second tag is drawn for each tagged contact and linked only when it differs
                // from the first, so no pair is linked twice; the 30 % roll is drawn only in that
                // case.
                const qint64 second = r.pick(tag_ids);
                if (second != first && r.chance(30)) {
                    ContactTag more{contacts[i], second};
                    s.insert(more);
                    ++links;
                }
            }
        });
        done += batch;
    }
    return links;
}

/// One or two reminders for a quarter of the gigs; returns their number.
int insert_reminders(Random& r, const std::vector<GigInfo>& gigs)
{
    // Days before the gig that a reminder fires. The index wraps, so a first index of 3 gives 14
    // and then 1.
    static const int DAYS[] = {1, 3, 7, 14};
    int count = 0;
    for (std::size_t done = 0; done < gigs.size();) {
        const std::size_t batch = std::min<std::size_t>(BATCH, gigs.size() - done);
        db_session([&](Session& s) {
            for (std::size_t i = done; i < done + batch; ++i) {
                if (!r.chance(25))
                    continue;
                // Offset index of the first reminder; a second reminder takes the next index.
                const int first = r.between(0, 3);
                // 40 % of the reminded gigs get two reminders, which makes 0.25 × 1.4 = 0.35
                // reminders per gig on average.
                const int n = r.chance(40) ? 2 : 1;
                for (int k = 0; k < n; ++k) {
                    Reminder reminder;
                    reminder.gig_id = gigs[i].id;
                    reminder.reminder_type = r.pick(REMINDER_TYPES);
                    reminder.days_before = DAYS[(first + k) % 4];
                    reminder.message = QStringLiteral("Technik und Ablauf klären");
                    // 10 % are written inactive.
                    reminder.is_active = r.chance(90);
                    s.insert(reminder);
                    ++count;
                }
            }
        });
        done += batch;
    }
    return count;
}

/// One setlist of 12 to 25 entries per 200 tracks, half of them linked to a gig; returns their number.
int insert_setlists(Random& r, qint64 profile_id, const std::vector<qint64>& tracks, const std::vector<GigInfo>& gigs,
                    const QDate& today)
{
    // No tracks means no setlists and no draws.
    if (tracks.empty())
        return 0;
    // One setlist per 200 tracks, and at least one: 150 tracks give 1, 1000 give 5.
    const int count = std::max(1, int(tracks.size()) / 200);
    db_session([&](Session& s) {
        for (int i = 0; i < count; ++i) {
            // The clock moves to a day up to 700 days back before each setlist, so setlists spread
            // over time rather than all falling on the reference day.
            set_clock(today.addDays(-r.between(0, 700)), 12);
            Setlist setlist;
            if (r.chance(90))
                setlist.profile_id = profile_id;
            // Names end in the running number, such as "Nordlicht Set 3".
            setlist.name = QStringLiteral("%1 Set %2").arg(r.pick(WORDS)).arg(i + 1);
            // When there are gigs, half the setlists link to one.
            if (!gigs.empty() && r.chance(50))
                setlist.gig_id = r.pick(gigs).id;
            if (r.chance(30))
                setlist.notes = QStringLiteral("Warm-up ruhig halten, Höhepunkt gegen Mitternacht.");
            s.insert(setlist);
            const int entries = r.between(12, 25);
            // Positions start at 0. Tracks are picked independently, so one track may appear twice
            // in a setlist.
            for (int position = 0; position < entries; ++position) {
                SetlistTrack entry;
                entry.setlist_id = setlist.id;
                entry.track_id = r.pick(tracks);
                entry.position = position;
                s.insert(entry);
            }
        }
    });
    // Returns the clock to the reference day; the loop left it on the last setlist's day.
    set_clock(today, 12);
    return count;
}

/// Completed next actions of past gigs (6 %) and of contacts (5 %); returns the number of log rows.
int insert_done_actions(Random& r, qint64 profile_id, const std::vector<qint64>& contacts,
                        const std::vector<GigInfo>& gigs, const QDate& today)
{
    // Completion time in UTC, between 08:00:00.000 and 20:59:59.999 of the given day.
    const auto stamp = [&](const QDate& day) {
        return QDateTime(day, QTime(r.between(8, 20), r.between(0, 59), r.between(0, 59), r.between(0, 999)),
                         Qt::UTC);
    };
    int count = 0;
    db_session([&](Session& s) {
        for (const GigInfo& gig : gigs) {
            // Only gigs before the reference day qualify, and the 6 % roll is drawn only for them.
            if (gig.date >= today || !r.chance(6))
                continue;
            NextActionLog row;
            row.profile_id = profile_id;
            row.entity_type = QStringLiteral("gig");
            row.entity_id = gig.id;
            row.text = r.pick(DONE_ACTIONS);
            // The action was planned a week before the gig and done one to ten days before it.
            row.action_date = gig.date.addDays(-7);
            row.done_at = stamp(gig.date.addDays(-r.between(1, 10)));
            s.insert(row);
            ++count;
        }
        for (qint64 contact_id : contacts) {
            if (!r.chance(5))
                continue;
            NextActionLog row;
            row.profile_id = profile_id;
            row.entity_type = QStringLiteral("contact");
            row.entity_id = contact_id;
            row.text = r.pick(DONE_ACTIONS);
            // Half of the contact rows get a planned day 1 to 300 days back. done_at is drawn
            // separately, up to a year back, so it may lie before the planned day.
            if (r.chance(50))
                row.action_date = today.addDays(-r.between(1, 300));
            row.done_at = stamp(today.addDays(-r.between(1, 365)));
            s.insert(row);
            ++count;
        }
    });
    return count;
}

} // namespace

// Fills an empty database in a fixed order from one random stream: profile, contacts, gigs and
// tracks; then invoices and offers through the finance rules; then tags, reminders, setlists and
// completed actions. It returns the counts of rows written.
seed::Counts seed::fill(const Options& o)
{
    // The database is initialised first, so the emptiness check below runs against existing
    // tables.
    database::init_db();
    // Counts profiles and contacts together; a row in either table counts as existing data.
    const qint64 existing = db_session([](Session& s) {
        return s.scalar(QStringLiteral("SELECT (SELECT count(*) FROM profiles) + (SELECT count(*) FROM contacts)"))
            .toLongLong();
    });
    // Refuses to write into a database that already holds a profile or a contact, and names its
    // path.
    if (existing > 0)
        throw std::runtime_error(
            QStringLiteral("%1 already holds data; run it with HOME set to an empty folder.")
                .arg(config::DB_PATH())
                .toStdString());

    // A fresh data folder that is simply seeded again after a crash: commits need not wait for
    // the disk. The setting holds for the pooled connections, the one of the nested number draw
    // included, and ends with the process.
    {
        // Both connections are held at the same time, so the pool hands out two different ones;
        // both go back to the pool for the sessions below.
        auto& pool = database::get_engine();
        auto outer = pool.acquire();
        auto inner = pool.acquire();
        outer->exec("PRAGMA synchronous = OFF");
        inner->exec("PRAGMA synchronous = OFF");
        pool.release(std::move(inner));
        pool.release(std::move(outer));
    }

    Random r(o.seed);
    // With --years 3 the gigs span from two and a half years back to half a year ahead, three
    // years in all.
    const QDate first_day = o.today.addYears(-o.years).addMonths(6);
    const QDate last_day = o.today.addMonths(6);

    // Plain rows are stamped with the reference day, so that the data do not depend on the hour.
    set_clock(o.today, 12);
    Counts counts;
    // Order matters: each step draws from the same r, and the gigs need the contact ids.
    const qint64 profile_id = insert_profile(r);
    const auto contacts = insert_contacts(r, profile_id, o.contacts, o.today);
    const auto gigs = insert_gigs(r, profile_id, contacts, o.gigs, first_day, last_day, o.today);
    const auto tracks = insert_tracks(r, profile_id, o.tracks, o.today.year());
    // These counts are the sizes of the returned id lists, which equal the counts asked for.
    counts.contacts = int(contacts.size());
    counts.gigs = int(gigs.size());
    counts.tracks = int(tracks.size());

    FinanceCounts finance;
    // With no contacts, no invoices or offers are written, whatever the options ask for.
    if (!contacts.empty()) {
        std::vector<const GigInfo*> billable, offerable;
        for (const GigInfo& g : gigs) {
            // A gig without a contact can be neither billed nor offered.
            if (!g.contact_id)
                continue;
            // Only completed gigs up to the reference day are billed.
            if (g.status == GigStatus::COMPLETED && g.date <= o.today)
                billable.push_back(&g);
            // Every gig that is not completed can get an offer, plus 30 % of the completed ones.
            // The roll is drawn only for completed gigs, and a completed gig may get both an
            // invoice and an offer.
            if (g.status != GigStatus::COMPLETED || r.chance(30))
                offerable.push_back(&g);
        }
        // Invoices are planned and written before the offers are planned, so the offers' draws
        // come after all of the invoices' draws.
        seed_invoices(r, finance, profile_id,
                      plan_documents(r, billable, o.invoices, contacts, first_day, o.today, 1, 4), o.today);
        seed_offers(r, finance, profile_id,
                    plan_documents(r, offerable, o.offers, contacts, first_day, o.today, -90, -14), o.today);
    }
    counts.invoices = finance.invoices;
    counts.offers = finance.offers;
    counts.payments = finance.payments;
    counts.dunning = finance.dunning;

    // Written last, so that the rows above stay those of earlier versions of this tool.
    set_clock(o.today, 12);
    // Tags, reminders, setlists and completed actions draw only after every finance step.
    counts.tag_links = insert_tags(r, contacts);
    counts.reminders = insert_reminders(r, gigs);
    counts.setlists = insert_setlists(r, profile_id, tracks, gigs, o.today);
    counts.log_rows = insert_done_actions(r, profile_id, contacts, gigs, o.today);
    // Ends the fixed clock, so later reads in the process see real time.
    platform::clock::set_fixed_now(std::nullopt);
    return counts;
}
