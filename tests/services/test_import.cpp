// The contact import: vCard and CSV files as common address books and spreadsheets write them,
// bad input, and the insertion with its counts.

#include "services/export_service.h"
#include "services/import_service.h"

#include "export_test_data.h"
#include "i18n.h"
#include "platform/csv.h"
#include "platform/errors.h"
#include "support/endless_files.h"
#include "support/work_time.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stop_token>
#include <thread>
#include <tuple>

#include <pthread.h>

using namespace export_test_data;
using namespace models;
namespace im = import_service;
using im::ParsedContact;
using im::ParsedContacts;
using testing_support::cpu_ms;

namespace {

// Writes the bytes to out_path(name) and returns that path. The QFile closes when it leaves scope,
// so the bytes are on disk before a parser opens the path. A failed open is only a non-fatal
// failure, and the path is still returned.
QString write_bytes(const QString& name, const QByteArray& bytes)
{
    const QString path = out_path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Builds the expected contact from field-name and value pairs. A field left out here is absent
// from the contact, so comparing it with a parsed contact also checks that the parser added no
// field of its own.
ParsedContact card(std::initializer_list<std::pair<const char*, QString>> fields)
{
    ParsedContact c;
    for (const auto& [key, value] : fields)
        c.insert(QString::fromLatin1(key), value);
    return c;
}

/// The German message of the ValueError that `call` raises; empty when it raises none.
template <class F> QString value_error(F&& call)
{
    // Only ValueError is caught. Any other exception reaches the test framework, which fails the
    // test instead of reporting an empty message.
    try {
        call();
    } catch (const platform::ValueError& e) {
        return e.message();
    }
    // An empty result means the call returned normally, so comparing it with an expected message
    // fails visibly.
    return QString();
}

// macOS Contacts style (3.0): grouped lines, escaped commas, colons and semicolons, a folded note.
const QByteArray VCARD_30 = "BEGIN:VCARD\r\n"
                            "VERSION:3.0\r\n"
                            "PRODID:-//Apple Inc.//macOS 14.0//EN\r\n"
                            "N:Sandvik;Mira;;;\r\n"
                            "FN:Mira Sandvik\r\n"
                            "ORG:Kellerwerk GmbH;Booking\r\n"
                            "item1.EMAIL;type=INTERNET;type=pref:mira@kellerwerk.example\r\n"
                            "item1.X-ABLabel:_$!<Other>!$_\r\n"
                            "TEL;type=CELL;type=VOICE;type=pref:+49 151 2345678\r\n"
                            "TEL;type=WORK:+49 30 999\r\n"
                            "item2.ADR;type=HOME;type=pref:;;Hauptstraße 5\\, Hinterhaus;Berlin;;10115;Deutschland\r\n"
                            "item3.URL;type=pref:https\\://kellerwerk.example/booking\r\n"
                            "NOTE:Lange Notiz über die Bühne\\, die Technik\\; und das Catering. Ansprechpartn\r\n"
                            " erin ist Mira\\nZweite Zeile mit C:\\\\Pfad\r\n"
                            "END:VCARD\r\n";

// A 4.0 card as servers write it: parameters on FN, a URI telephone number, LF line ends, a
// folded note whose continuation starts with a tab, and a quoted parameter holding a colon.
const QByteArray VCARD_40 = "BEGIN:VCARD\n"
                            "VERSION:4.0\n"
                            "FN;PID=1.1:Jürgen Ølsen\n"
                            "ORG:Tanzhaus\\, Nord;\n"
                            "EMAIL;TYPE=work:j@tanzhaus.example\n"
                            "EMAIL;TYPE=home:privat@example.org\n"
                            "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+49-40-123456\n"
                            "ADR;TYPE=work;LABEL=\"Am Kai 1: Tor 3\":;;Am Kai 1;Hamburg;;20457;Germany\n"
                            "ADR;TYPE=home:;;;Altona;;;\n"
                            "NOTE:Bucht jedes Jahr im Sommer\\, meist zwei Sets\\; zahlt pünktlich. Ei\n"
                            "\tnlass ab 18 Uhr.\n"
                            "END:VCARD\n";

// An Android-style 2.1 card: quoted-printable UTF-8 with a soft line break, a CR LF inside the
// note, bare type parameters; and an older card in ISO-8859-1.
const QByteArray VCARD_21 =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg M=C3=BCller\r\n"
    "TEL;CELL:+491701234567\r\n"
    "EMAIL;HOME:joerg@example.de\r\n"
    "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;K=C3=B6nigsallee 1;D=C3=BCsseldorf;;"
    "40212;Deutschland\r\n"
    "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC=C3=9Fe aus D=C3=BCsseldorf, eine lange=\r\n"
    " Notiz=0D=0Azweite Zeile\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "FN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Bj=F6rn Stra=DFer\r\n"
    "END:VCARD\r\n";

} // namespace

// The second and third card sources use different versions, line ends and encodings but must give
// the same field names.
TEST(VcardImport, CardsOfCommonAddressBooksKeepEveryField)
{
    // The three samples are concatenated into one file. That gives four cards, because VCARD_21
    // holds two.
    const ParsedContacts contacts =
        im::parse_vcard(write_bytes(QStringLiteral("book.vcf"), VCARD_30 + VCARD_40 + VCARD_21));
    // ASSERT rather than EXPECT, so the indexing below never runs on a shorter list.
    ASSERT_EQ(contacts.size(), 4);
    // This card's escapes are removed. The item1. and item2. group prefixes are dropped. The ORG
    // components are joined by a blank. Only the first TEL becomes the phone; the later work
    // number does not replace it. The folded note is joined without its leading blank
    // ("Ansprechpartn" + "erin"). An escaped n becomes a line break, and the doubled backslash
    // becomes one. PRODID and X-ABLabel give no field.
    EXPECT_EQ(contacts[0], card({{"name", QStringLiteral("Mira Sandvik")},
                                 {"company", QStringLiteral("Kellerwerk GmbH Booking")},
                                 {"email", QStringLiteral("mira@kellerwerk.example")},
                                 {"phone", QStringLiteral("+49 151 2345678")},
                                 {"address", QStringLiteral("Hauptstraße 5, Hinterhaus")},
                                 {"city", QStringLiteral("Berlin")},
                                 {"postal_code", QStringLiteral("10115")},
                                 {"country", QStringLiteral("Deutschland")},
                                 {"website", QStringLiteral("https://kellerwerk.example/booking")},
                                 {"notes", QStringLiteral("Lange Notiz über die Bühne, die Technik; und das Catering. "
                                                          "Ansprechpartnerin ist Mira\nZweite Zeile mit C:\\Pfad")}}));
    // This card's FN is read despite its PID parameter. The trailing empty ORG component adds no
    // blank. Only the first EMAIL is kept. The tel: prefix of the URI is dropped. The colon inside
    // the quoted LABEL does not end the parameters. The tab that starts the continuation is
    // removed. The second ADR's empty components leave address, postal code and country as the
    // first ADR set them.
    EXPECT_EQ(contacts[1], card({{"name", QStringLiteral("Jürgen Ølsen")},
                                 {"company", QStringLiteral("Tanzhaus, Nord")},
                                 {"email", QStringLiteral("j@tanzhaus.example")},
                                 {"phone", QStringLiteral("+49-40-123456")},
                                 {"address", QStringLiteral("Am Kai 1")},
                                 {"city", QStringLiteral("Altona")}, // the later ADR line overwrites the city
                                 {"postal_code", QStringLiteral("20457")},
                                 {"country", QStringLiteral("Germany")},
                                 {"notes", QStringLiteral("Bucht jedes Jahr im Sommer, meist zwei Sets; zahlt "
                                                          "pünktlich. Einlass ab 18 Uhr.")}}));
    // These quoted-printable values are decoded as UTF-8. The soft break "=" plus CR LF is
    // removed, but the blank that starts the next line is kept, giving "lange Notiz". The encoded
    // CR LF stays in the note as CR LF. The N line adds no field beside FN.
    EXPECT_EQ(contacts[2], card({{"name", QStringLiteral("Jörg Müller")},
                                 {"email", QStringLiteral("joerg@example.de")},
                                 {"phone", QStringLiteral("+491701234567")},
                                 {"address", QStringLiteral("Königsallee 1")},
                                 {"city", QStringLiteral("Düsseldorf")},
                                 {"postal_code", QStringLiteral("40212")},
                                 {"country", QStringLiteral("Deutschland")},
                                 {"notes", QStringLiteral("Grüße aus Düsseldorf, eine lange Notiz\r\nzweite Zeile")}}));
    // This card names QUOTED-PRINTABLE as a bare parameter, without ENCODING=, and is still
    // decoded. The bytes are read in the charset the card names.
    EXPECT_EQ(contacts[3], card({{"name", QStringLiteral("Björn Straßer")}}));
}

TEST(VcardImport, TheAddressCountryIsReadAndUtf16FilesDecode)
{
    // Three cards: one with a full address, one whose country component is empty, and one whose
    // country and street come from two different ADR lines.
    const QByteArray roma = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Trattoria Roma\r\n"
                            "ADR:;;Via Roma 5;Roma;;00100;Italia\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ohne Land\r\nADR:;;Weg 1;Kiel;;24103;\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Später ohne Land\r\n"
                            "ADR;TYPE=work:;;;;;;Österreich\r\nADR;TYPE=home:;;Gasse 2;Wien;;1010\r\nEND:VCARD\r\n";
    // The second card has no country key at all. An empty component adds no field, rather than an
    // empty one.
    const ParsedContacts expected{
        card({{"name", QStringLiteral("Trattoria Roma")},
              {"address", QStringLiteral("Via Roma 5")},
              {"city", QStringLiteral("Roma")},
              {"postal_code", QStringLiteral("00100")},
              {"country", QStringLiteral("Italia")}}),
        card({{"name", QStringLiteral("Ohne Land")},
              {"address", QStringLiteral("Weg 1")},
              {"city", QStringLiteral("Kiel")},
              {"postal_code", QStringLiteral("24103")}}),
        // A later ADR line without country keeps the one an earlier line gave.
        card({{"name", QStringLiteral("Später ohne Land")},
              {"address", QStringLiteral("Gasse 2")},
              {"city", QStringLiteral("Wien")},
              {"postal_code", QStringLiteral("1010")},
              {"country", QStringLiteral("Österreich")}}),
    };
    // The same text as UTF-16 little-endian: the FF FE mark, then the code units as they lie in
    // memory.
    const QString text = QString::fromUtf8(roma);
    const QByteArray le =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Big-endian is built by hand, high byte first. For example, ä (U+00E4) becomes the bytes 0x00
    // then 0xE4.
    QByteArray be = "\xFE\xFF";
    for (const QChar c : text)
        be += char(c.unicode() >> 8), be += char(c.unicode() & 0xff);
    // All three inputs must give the same contacts, so the byte-order mark alone decides how a
    // file is decoded.
    EXPECT_EQ(im::parse_vcard_data(roma), expected);
    EXPECT_EQ(im::parse_vcard(write_bytes(QStringLiteral("le.vcf"), le)), expected);
    EXPECT_EQ(im::parse_vcard(write_bytes(QStringLiteral("be.vcf"), be)), expected);
}

TEST(VcardImport, CardRulesAndDroppedCards)
{
    // This data holds five cards. The junk before the first BEGIN is ignored. The second and third
    // cards give no contact: one has its name only in N, the other an FN of blanks. In the fourth
    // card, the lower-case email line is read, the X-EMAIL-HINT property is not taken as an email,
    // and the name is the later FN. The last card has no END and is still returned.
    const QByteArray data = "junk before\r\n"
                            "BEGIN:VCARD\r\nFN:Ohne Ende\r\nORG:;A;;B;\r\nNOTE:\r\nNOTE:zweite\r\nEND:VCARD\r\n"
                            "begin:vcard\r\nN:Nur;Strukturiert\r\nTEL:123\r\nend:vcard\r\n"
                            "BEGIN:VCARD\r\nFN:  \r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nfn:klein\r\nFN:Später\r\nemail:a@b.example\r\n"
                            "X-EMAIL-HINT:nicht\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nFN:Letzte ohne END\r\nTEL:1";
    const ParsedContacts contacts = im::parse_vcard_data(data);
    // The first card's ORG ";A;;B;" gives "A  B". There are no blanks at the ends, but the empty
    // middle component leaves two blanks.
    ASSERT_EQ(contacts.size(), 3);
    // Components joined by a blank as they stand; an empty NOTE does not block a later one.
    EXPECT_EQ(contacts[0], card({{"name", QStringLiteral("Ohne Ende")},
                                 {"company", QStringLiteral("A  B")},
                                 {"notes", QStringLiteral("zweite")}}));
    EXPECT_EQ(contacts[1], card({{"name", QStringLiteral("Später")}, {"email", QStringLiteral("a@b.example")}}));
    EXPECT_EQ(contacts[2], card({{"name", QStringLiteral("Letzte ohne END")}, {"phone", QStringLiteral("1")}}));
    // Data without any BEGIN gives an empty list, not a ValueError.
    EXPECT_TRUE(im::parse_vcard_data("no cards here").isEmpty());
}

TEST(CsvImport, SeparatorsEncodingsAndHeaderWords)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ParsedContacts expected;
    };
    // These CSV cases show the rules. Header words are matched after trimming and ignoring case,
    // in English and German. Unknown columns such as Unknown and Anschrift are dropped. Of two
    // columns for one field, the leftmost wins. Rows without a name give no contact. Cells are
    // trimmed, and empty ones give no field. Comma, semicolon and tab are all recognized as
    // separators. Bytes that are not UTF-8 are read as Latin-1. The UTF-16 literals carry explicit
    // lengths because they contain zero bytes, where a char pointer alone would end.
    const std::vector<Case> cases{
        {"comma, Full Name / E-Mail / Mobile",
         "Full Name,E-Mail,Mobile,Unknown\r\nAnna Berg,anna@example.org,0151 1,x\r\n,ohne@name.example,2\r\n",
         {card({{"name", QStringLiteral("Anna Berg")},
                {"email", QStringLiteral("anna@example.org")},
                {"phone", QStringLiteral("0151 1")}})}},
        {"leftmost of Notizen and Notes",
         "Name;Notizen;Notes\nBerta;links;rechts\n",
         {card({{"name", QStringLiteral("Berta")}, {"notes", QStringLiteral("links")}})}},
        {"Latin-1 with tabs",
         "Name\tStra\xDF"
         "e\tOrt\tPLZ\tLand\r\nJ\xFCrgen \xD6lsen\tK\xF6nigsweg 1\tM\xFCnchen\t80331\t\xD6sterreich\r\n",
         {card({{"name", QStringLiteral("Jürgen Ölsen")},
                {"address", QStringLiteral("Königsweg 1")},
                {"city", QStringLiteral("München")},
                {"postal_code", QStringLiteral("80331")},
                {"country", QStringLiteral("Österreich")}})}},
        {"UTF-16 LE with byte-order mark, as Windows saves Unicode text",
         QByteArray("\xFF\xFEN\0a\0m\0e\0;\0L\0a\0n\0d\0\r\0\n\0\xD6\0z\0;\0I\0t\0a\0l\0i\0a\0\r\0\n\0", 46),
         {card({{"name", QStringLiteral("Öz")}, {"country", QStringLiteral("Italia")}})}},
        {"UTF-16 BE with byte-order mark",
         QByteArray("\xFE\xFF\0N\0a\0m\0e\0\t\0O\0r\0t\0\n\0\xD6\0z\0\t\x20\xAC", 28),
         {card({{"name", QStringLiteral("Öz")}, {"city", QStringLiteral("€")}})}},
        {"UTF-8 with byte-order mark, padded headers and cells",
         "\xEF\xBB\xBFname ; FIRMA;Homepage\n  Cem  ;  Öl & Co ;  \n",
         {card({{"name", QStringLiteral("Cem")}, {"company", QStringLiteral("Öl & Co")}})}},
        {"quoted fields keep separators and line breaks; short rows",
         "Kontakt;Anschrift;Address;Bemerkungen\r\n\"Doe; Jane\";x;\"Hof 2\r\nHaus B\";\"sagt \"\"hi\"\"\"\r\nKurz\r\n",
         {card({{"name", QStringLiteral("Doe; Jane")},
                {"address", QStringLiteral("Hof 2\r\nHaus B")},
                {"notes", QStringLiteral("sagt \"hi\"")}}),
          card({{"name", QStringLiteral("Kurz")}})}},
    };
    // The case name is streamed into the failure, so a mismatch shows which input broke.
    for (const Case& c : cases)
        EXPECT_EQ(im::parse_contacts_csv_data(c.bytes), c.expected) << c.name;
}

TEST(CsvImport, RefusedFiles)
{
    const QString unknown_format = QStringLiteral("CSV-Format nicht erkannt.");
    const QString no_columns =
        QStringLiteral("Keine bekannten Spalten gefunden. Erwartet z. B.: Name, Firma, E-Mail, Telefon …");
    // Refused inputs: empty data; a single column, where no separator is found; an empty first
    // line, even though a header follows it; and a valid separator whose header words, Vorname and
    // Nachname, are not known.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"", unknown_format},
        {"Name\nAnna\nBerta\n", unknown_format},
        {"\nName;Firma\n", unknown_format},
        {"Vorname;Nachname\nA;B\n", no_columns},
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(value_error([&] { im::parse_contacts_csv_data(bytes); }), message) << bytes.toStdString();

    const QString prefix = QStringLiteral("Datei kann nicht gelesen werden: ");
    const QString missing = out_path(QStringLiteral("gibt-es-nicht.csv"));
    // A missing file, and a directory given to the vCard reader, are refused through the same
    // "cannot be read" prefix.
    EXPECT_TRUE(value_error([&] { im::parse_contacts_csv(missing); }).startsWith(prefix));
    EXPECT_TRUE(value_error([&] { im::parse_vcard(missing); }).startsWith(prefix));
    EXPECT_TRUE(value_error([&] { im::parse_vcard(QDir::homePath()); }).startsWith(prefix));
    // The message holds more than the prefix, so a reason always follows it.
    EXPECT_GT(value_error([&] { im::parse_vcard(missing); }).size(), prefix.size()) << "the reason follows";
    // A file that opens and then cannot be read (the process's own memory, at an address nothing
    // is mapped at): the cause by the system's error number.
    const QString unreadable = out_path(QStringLiteral("speicher.vcf"));
    // A symbolic link, so the reader follows it to the process's memory file. Reading that file
    // from its start hits an unmapped address.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
    // The reason text is taken from platform::reason_from_errno for EIO, so the reader reports the
    // system's error rather than text of its own.
    EXPECT_EQ(value_error([&] { im::parse_vcard(unreadable); }), prefix + platform::reason_from_errno(EIO).text);
    // A file past the import limit is refused unread (sparse: it takes no room on the disk).
    const QString huge = out_path(QStringLiteral("riesig.vcf"));
    QFile file(huge);
    // Resizing an empty file to one byte past the limit makes a sparse file. One byte over is
    // enough for both parsers to refuse it without reading.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(im::MAX_IMPORT_BYTES + 1));
    file.close();
    EXPECT_EQ(value_error([&] { im::parse_vcard(huge); }), prefix + QStringLiteral("größer als 32 MB"));
    EXPECT_EQ(value_error([&] { im::parse_contacts_csv(huge); }), prefix + QStringLiteral("größer als 32 MB"));
}

// Only a regular file is read, links followed: a device never ends, the open of a FIFO waits
// for a writer, and a socket cannot be opened at all. Nor is a file read past the limit when its size reads less:
// /proc/self/pagemap reads 0 and holds 8 bytes for every page the address space can have.
TEST(ContactImport, OnlyRegularFilesAreReadAndNoneBeyondTheLimit)
{
    const QString prefix = QStringLiteral("Datei kann nicht gelesen werden: ");
    const QString zero = out_path(QStringLiteral("null.csv"));
    // The link target is a character device that never ends. Its link is followed, so the device's
    // own type is what gets checked.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const testing_support::FifoWithoutWriter fifo(out_path(QStringLiteral("fifo.vcf")));
    ASSERT_TRUE(fifo.made());
    const QString pagemap = out_path(QStringLiteral("pagemap.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), pagemap));
    const QString socket_path = out_path(QStringLiteral("socket.vcf"));
    const testing_support::BoundSocket socket(socket_path);
    ASSERT_TRUE(socket.made()) << socket_path.toStdString();
    // Labels what could block: the FIFO open or an endless read. It is given 300 seconds.
    const testing_support::Watchdog dog("a reader of a device, a FIFO or /proc", std::chrono::seconds(300));
    using Reader = ParsedContacts (*)(const QString&, const std::stop_token&);
    for (const auto& [name, read] :
         {std::pair<const char*, Reader>{"vCard", &im::parse_vcard}, {"CSV", &im::parse_contacts_csv}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value_error([&] { read(zero, {}); }), prefix + QStringLiteral("keine gewöhnliche Datei"));
        EXPECT_EQ(value_error([&] { read(out_path(QStringLiteral("fifo.vcf")), {}); }),
                  prefix + QStringLiteral("keine gewöhnliche Datei"));
        EXPECT_EQ(value_error([&] { read(socket_path, {}); }), prefix + QStringLiteral("keine gewöhnliche Datei"));
        // pagemap reports a small size but holds far more. It is refused with the size message, so
        // the limit is also enforced on the bytes actually read, not only on the reported size.
        EXPECT_EQ(value_error([&] { read(pagemap, {}); }), prefix + QStringLiteral("größer als 32 MB"));
    }
}

TEST(ContactImport, JunkAndHugeFilesNeitherCrashNorHang)
{
    // One MiB of random bytes to feed both parsers.
    QByteArray junk(1 << 20, Qt::Uninitialized);
    // A fixed seed makes every run see the same bytes, so a crash reproduces.
    QRandomGenerator random(20250614);
    for (char& byte : junk)
        byte = char(random.bounded(256));
    // Inserts 200 fragments at random positions. Odd i insert a card start whose FN ends in a
    // soft-break "=". Even i insert a card end followed by a quote.
    for (int i = 0; i < 200; ++i)
        junk.insert(random.bounded(junk.size()), i % 2 ? "BEGIN:VCARD\r\nFN:x=\r\n" : "END:VCARD;\"\n");
    // The result is ignored. The parser only has to return.
    im::parse_vcard_data(junk);
    try {
        // The CSV parser may refuse junk with ValueError, and that is accepted. Any other
        // exception still fails the test.
        im::parse_contacts_csv_data(junk);
    } catch (const platform::ValueError&) {
    }

    QElapsedTimer timer;
    // Timed from here, so only the three large inputs below count toward the limit.
    timer.start();
    // One quoted-printable note of 20 MB in soft-broken lines, and 20 MB of card ends.
    QByteArray soft_breaks = "BEGIN:VCARD\r\nFN:Endlos\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
    // 20 << 20 is 20,971,520, and /5 gives 4,194,304 groups. Each group is one encoded byte
    // followed by a soft break.
    for (int i = 0; i < (20 << 20) / 5; ++i)
        soft_breaks += "=C3=\r\n";
    const ParsedContacts endless = im::parse_vcard_data(soft_breaks);
    ASSERT_EQ(endless.size(), 1);
    // One character per encoded group, so all 4,194,304 are in the one note.
    EXPECT_EQ(endless[0].value(QStringLiteral("notes")).size(), (20 << 20) / 5);
    QByteArray ends;
    // 2,097,152 END lines of 10 bytes each, with no BEGIN among them. None of them gives a
    // contact.
    for (int i = 0; i < (20 << 20) / 10; ++i)
        ends += "END:VCARD\n";
    // The single card after them has no END and is still returned, as at the data's end above.
    EXPECT_TRUE(im::parse_vcard_data(ends + "BEGIN:VCARD\nFN:Spät\n").size() == 1);
    // The quote opened in the second row is never closed. The 20 MiB of semicolons stay inside one
    // cell, and row A still gives one contact.
    const QByteArray unclosed = "Name;Notizen\nA;\"" + QByteArray(20 << 20, ';') + "\n";
    // Written to disk so that the file reader, not only the data parser, handles the input.
    EXPECT_EQ(im::parse_contacts_csv(write_bytes(QStringLiteral("huge.csv"), unclosed)).size(), 1);
    // Linear readers take seconds here even under the sanitizers on a busy machine; a reader
    // that goes back over what it read would take hours.
    EXPECT_LT(timer.elapsed(), 180000);
}

// A stop requested while a parser reads ends it with ImportCancelled within a record or a card;
// without one, the same data gives every contact.
TEST(ContactImport, AStopRequestedWhileReadingEndsTheParsers)
{
    // 20,000 rows and 20,000 cards, each giving one contact.
    QByteArray csv = "Name;Ort\n";
    QByteArray vcards;
    for (int i = 0; i < 20000; ++i) {
        csv += "Kontakt " + QByteArray::number(i) + ";Ulm\n";
        vcards += "BEGIN:VCARD\r\nFN:Kontakt " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    }
    using Parser = ParsedContacts (*)(const QByteArray&, const std::stop_token&);
    for (const auto& [name, parse, data] :
         {std::tuple<const char*, Parser, QByteArray>{"csv", &im::parse_contacts_csv_data, csv},
          {"vcard", &im::parse_vcard_data, vcards}}) {
        SCOPED_TRACE(name);
        // The CPU time of one whole parse on this thread sets the point at which the stop is
        // requested below.
        const double whole_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        EXPECT_EQ(parse(data, {}).size(), 20000);
        const double whole_ms = cpu_ms(CLOCK_THREAD_CPUTIME_ID) - whole_start;
        std::stop_source stop;
        // A stop requested before the call makes the parser throw instead of returning its
        // contacts.
        stop.request_stop();
        EXPECT_THROW(parse(data, stop.get_token()), im::ImportCancelled);
        // Requested from another thread while the parser runs: once it has done a tenth of the
        // work of one copy of the data, of the eight it is given (the parser's own CPU time, so
        // a busy machine cannot let it finish first).
        std::stop_source later;
        clockid_t parser_clock{};
        // The parser runs on this thread. Its CPU clock id lets the requester thread read the
        // parser's own time.
        ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &parser_clock), 0);
        const double started = cpu_ms(parser_clock);
        std::thread requester([&] {
            // Polls every millisecond until the parser has used a tenth of one whole parse. For
            // example, if a whole parse took 200 ms, the stop comes after 20 ms of parser CPU,
            // while eight copies need about 1600 ms.
            while (cpu_ms(parser_clock) - started < whole_ms / 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            later.request_stop();
        });
        EXPECT_THROW(parse(data.repeated(8), later.get_token()), im::ImportCancelled);
        // Joined before the next iteration, because the thread holds `later` and `parser_clock` by
        // reference.
        requester.join();
    }
}

// The CSV reader looks at its stop request while it searches the separator, not only between
// records: a header line as long as the largest file is gone over up to three times, seconds of
// work under the sanitizers. A stop requested at the reader's first look inside that line ends
// the reading right there, whatever the machine's speed.
TEST(ContactImport, AStopInTheMiddleOfALongHeaderEndsTheReadingAtOnce)
{
    // A single line of MAX_IMPORT_BYTES bytes with no separator and no line end, so the whole
    // input is one header line.
    const QByteArray header(im::MAX_IMPORT_BYTES, 'x');
    std::stop_source stop;
    int looks = 0;
    // The hook runs at each look at the stop token inside the CSV reader. The first look requests
    // the stop.
    csv::set_look_hook_for_tests([&] {
        if (++looks == 1)
            stop.request_stop();
    });
    bool cancelled = false;
    // Only ImportCancelled is caught. Another exception leaves the block and fails the test.
    try {
        im::parse_contacts_csv_data(header, stop.get_token());
    } catch (const im::ImportCancelled&) {
        cancelled = true;
    }
    // Cleared before the checks. The hook is global and holds references to this test's locals.
    csv::set_look_hook_for_tests({});
    EXPECT_TRUE(cancelled) << "the reading ended without looking at its stop inside the header";
    // A second look would mean the reader kept going after the stop it had already seen.
    EXPECT_EQ(looks, 1) << "the reading went on inside the header after its stop was requested";
}

// The database fixture provides profile(), db_session() and insert() to the tests below.
class ContactImportTest : public testing_support::DatabaseTest {};

TEST_F(ContactImportTest, InsertsNamedContactsAndCountsTheRest)
{
    const qint64 owner = profile().id;
    // Four contacts: a padded name, a contact with no name, a contact whose name is all blanks,
    // and a plain one.
    const ParsedContacts contacts{
        card({{"name", QStringLiteral("  Anna Berg ")},
              {"email", QStringLiteral("anna@example.org")},
              {"country", QStringLiteral("Österreich")},
              {"notes", QStringLiteral("Zeile\nZwei")}}),
        card({{"email", QStringLiteral("ohne@name.example")}}),
        card({{"name", QStringLiteral("   ")}}),
        card({{"name", QStringLiteral("Berta")}, {"company", QStringLiteral("Klub")}}),
    };
    // The pair is the stored count first, then the skipped count. The two nameless contacts are
    // the two skipped.
    EXPECT_EQ(im::import_contacts(owner, contacts), (std::pair{2, 2}));
    const auto stored = db_session([&](Session& s) {
        // Ordered by id, so the rows come back in insertion order and can be indexed.
        return s.select<Contact>(QStringLiteral("WHERE contacts.profile_id = ? ORDER BY contacts.id"), {owner});
    });
    ASSERT_EQ(stored.size(), 2u);
    // The name was stored trimmed.
    EXPECT_EQ(stored[0].name, QStringLiteral("Anna Berg"));
    EXPECT_EQ(stored[0].country, QStringLiteral("Österreich"));
    EXPECT_EQ(stored[0].notes, QStringLiteral("Zeile\nZwei"));
    EXPECT_EQ(stored[0].contact_type, ContactType::OTHER);
    // Given no country, a contact is stored with Deutschland.
    EXPECT_EQ(stored[1].country, QStringLiteral("Deutschland"));
    EXPECT_EQ(stored[1].company, QStringLiteral("Klub"));
    // A field the contact lacks is stored as no value, not as an empty string.
    EXPECT_EQ(stored[1].email, std::nullopt);

    // The same contacts again: no duplicate check.
    EXPECT_EQ(im::import_contacts(owner, contacts), (std::pair{2, 2}));
}

TEST_F(ContactImportTest, AFailedInsertStoresNothingOfTheCall)
{
    const qint64 owner = profile().id;
    // The trigger aborts any insert of a contact named Boom. The first contact, Erst, is inserted
    // before it.
    db_session([](Session& s) {
        s.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON contacts WHEN NEW.name = 'Boom' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    const ParsedContacts contacts{card({{"name", QStringLiteral("Erst")}}), card({{"name", QStringLiteral("Boom")}})};
    EXPECT_ANY_THROW(im::import_contacts(owner, contacts));
    // A count of zero shows the earlier insert of Erst was undone, so one call's inserts stand or
    // fall together.
    EXPECT_EQ(
        db_session([&](Session& s) {
            return s.scalar(QStringLiteral("SELECT count(*) FROM contacts WHERE profile_id = ?"), {owner}).toInt();
        }),
        0);
    // Dropped after the checks. Those checks are EXPECTs, so this line always runs.
    db_session([](Session& s) { s.exec(QStringLiteral("DROP TRIGGER refuse")); });
}

TEST_F(ContactImportTest, OwnExportImportsBackInEitherLanguage)
{
    const qint64 owner = profile().id;
    Contact c;
    c.profile_id = owner;
    // The values hold a semicolon, quotes, a comma and CR LF, so the export has to quote them for
    // the import to split them back correctly.
    c.name = QStringLiteral("Zora; \"Z\" Quell");
    c.company = QStringLiteral("Keller, Club");
    c.email = QStringLiteral("zora@example.org");
    c.phone = QStringLiteral("+49 30 1");
    c.address = QStringLiteral("Hof 3\r\nAufgang B");
    c.postal_code = QStringLiteral("10115");
    c.city = QStringLiteral("Berlin");
    c.country = QStringLiteral("Österreich");
    c.website = QStringLiteral("https://keller.example");
    c.notes = QStringLiteral("Zwei\nZeilen");
    insert(c);
    const ParsedContact every_field = card({{"name", c.name},
                                            {"company", *c.company},
                                            {"email", *c.email},
                                            {"phone", *c.phone},
                                            {"address", *c.address},
                                            {"postal_code", *c.postal_code},
                                            {"city", *c.city},
                                            {"country", *c.country},
                                            {"website", *c.website},
                                            {"notes", *c.notes}});
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        // Switches the language, which changes the header words the export writes. The import must
        // recognize both.
        i18n::save_lang(QString::fromLatin1(lang));
        const QString path = out_path(QStringLiteral("contacts_%1.csv").arg(QString::fromLatin1(lang)));
        export_service::export_contacts_csv(owner, path);
        const ParsedContacts parsed = im::parse_contacts_csv(path);
        EXPECT_EQ(parsed, ParsedContacts{every_field});

        // Imported into a profile of its own, the contact holds every field it was exported with.
        const qint64 target = profile(QStringLiteral("Zweit %1").arg(QString::fromLatin1(lang))).id;
        EXPECT_EQ(im::import_contacts(target, parsed), (std::pair{1, 0}));
        const auto stored = db_session(
            [&](Session& s) { return s.select<Contact>(QStringLiteral("WHERE contacts.profile_id = ?"), {target}); });
        ASSERT_EQ(stored.size(), 1u);
        const Contact& back = stored.front();
        // The fields are compared in two tuples, so a mismatch names the group that differs.
        EXPECT_EQ(std::tuple(back.name, back.company, back.email, back.phone, back.address, back.postal_code),
                  std::tuple(c.name, c.company, c.email, c.phone, c.address, c.postal_code));
        EXPECT_EQ(std::tuple(back.city, back.country, back.website, back.notes),
                  std::tuple(c.city, c.country, c.website, c.notes));
    }
}
