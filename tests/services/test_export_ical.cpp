// The iCalendar export, parsed by python3-icalendar; the raw lines are checked as well, because
// that parser is lenient.

#include "services/export_service.h"

#include "export_test_data.h"
#include "platform/clock.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <set>

using namespace export_test_data;
using namespace models;
namespace ex = export_service;

namespace {

// Parses the file with the icalendar package and prints the calendar name and, for each VEVENT,
// whichever of the listed properties it has. DTSTART and DTEND are decoded into ISO strings and
// the rest into their string forms, so escapes are already undone.
const QString READ_ICAL = QStringLiteral(R"(
import icalendar, json, sys
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
events = []
for e in cal.walk('VEVENT'):
    events.append({k: (e.decoded(k).isoformat() if k in ('DTSTART', 'DTEND') else str(e.get(k)))
                   for k in ('UID', 'SUMMARY', 'LOCATION', 'DESCRIPTION', 'STATUS', 'DTSTART', 'DTEND') if k in e})
print(json.dumps({'result': {'name': str(cal.get('X-WR-CALNAME')), 'events': events}}))
)");

// Fixes the clock so that every DTSTAMP reads 20250304T050607Z until a test sets another time.
class ExportIcalTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        platform::clock::set_fixed_now(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
        owner = profile().id;
    }

    // Builds an owner's gig with a fee of 0 without inserting it, so callers can adjust fields
    // first.
    Gig gig(const QString& title, QDate date, std::optional<QTime> start = std::nullopt,
            std::optional<QTime> end = std::nullopt)
    {
        Gig g;
        g.profile_id = owner;
        g.title = title;
        g.date = date;
        g.start_time = start;
        g.end_time = end;
        g.fee_gross = 0.0;
        return g;
    }

    /// The physical lines of the file; fails when a line feed stands without a carriage return.
    QStringList raw_lines(const QString& path)
    {
        // Unlike the CSV export, the calendar file must carry no byte-order mark, and every line,
        // the last included, ends in CR LF.
        const QByteArray raw = testing_support::read_file(path);
        EXPECT_TRUE(raw.endsWith("\r\n"));
        EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF"));
        // Counting LF and CR each against CR LF finds any lone line feed or carriage return.
        EXPECT_EQ(raw.count("\n"), raw.count("\r\n")) << "bare line feed";
        EXPECT_EQ(raw.count("\r"), raw.count("\r\n")) << "bare carriage return";
        QStringList lines = QString::fromUtf8(raw).split(QStringLiteral("\r\n"));
        // Splitting leaves an empty string after the final CR LF; dropping it keeps only the real
        // lines.
        lines.removeLast();
        return lines;
    }

    qint64 owner = 0;
};

} // namespace

// Three 2025 events are exported; the previous year's gig, the deleted one and the other profile's
// are left out.
TEST_F(ExportIcalTest, EventsAllDayAndTimedWithEscapedTexts)
{
    const qint64 club = contact(owner, QStringLiteral("Club, \"Keller\"")).id;

    // Semicolon, comma and backslash each get a backslash in SUMMARY.
    Gig all_day = gig(QStringLiteral("A; B, C\\D"), QDate(2025, 6, 14));
    all_day.fee_gross = 500.0;
    all_day.location_city = QStringLiteral("Kiel");
    all_day = insert(all_day);

    Gig timed = gig(QStringLiteral("Clubnacht"), QDate(2025, 6, 14), QTime(21, 30), QTime(23, 45));
    timed.contact_id = club;
    timed.fee_gross = 1234.5;
    timed.notes = QStringLiteral("Zeile 1\r\nZeile 2\rZeile 3");
    timed.location_name = QStringLiteral("Halle 7");
    timed.location_city = QStringLiteral("Berlin");
    // The inquiry is published with STATUS:CONFIRMED; in this test only the cancelled gig shows
    // CANCELLED.
    timed.status = GigStatus::INQUIRY;
    timed = insert(timed);

    // Its end at 02:00 lies before its start at 22:00.
    Gig overnight = gig(QStringLiteral("Bis zum Morgen"), QDate(2025, 7, 1), QTime(22, 0), QTime(2, 0));
    overnight.status = GigStatus::CANCELLED;
    overnight.location_name = QStringLiteral("Halle 7");
    overnight = insert(overnight);

    insert(gig(QStringLiteral("Vorjahr"), QDate(2024, 12, 31)));
    Gig gone = insert(gig(QStringLiteral("Gelöscht"), QDate(2025, 5, 5)));
    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE gigs SET deleted_at = '2025-01-01 00:00:00.000000' WHERE id = ?"), {gone.id});
    });
    Gig foreign = gig(QStringLiteral("Fremd"), QDate(2025, 5, 5));
    foreign.profile_id = profile(QStringLiteral("Other")).id;
    insert(foreign);

    const QString path = out_path(QStringLiteral("Gigs_2025.ics"));
    EXPECT_EQ(ex::export_gigs_ical(owner, 2025, path), path);

    const QStringList lines = raw_lines(path);
    const QStringList head{QStringLiteral("BEGIN:VCALENDAR"),
                           QStringLiteral("VERSION:2.0"),
                           QStringLiteral("PRODID:-//Tarvello//Tarvello//DE"),
                           QStringLiteral("CALSCALE:GREGORIAN"),
                           QStringLiteral("METHOD:PUBLISH"),
                           QStringLiteral("X-WR-CALNAME:Tarvello Gigs 2025"),
                           QStringLiteral("X-WR-TIMEZONE:Europe/Berlin")};
    // Seven header lines, ten lines for each of three events, and END:VCALENDAR: 7 + 30 + 1 = 38.
    ASSERT_EQ(lines.size(), head.size() + 10 + 10 + 10 + 1);
    EXPECT_EQ(lines.mid(0, head.size()), head);
    // The UID is built from the gig's id and the created_at that insert returned.
    const auto uid_of = [](const Gig& g) { return QStringLiteral("UID:") + ex::gig_uid(g.id, g.created_at); };
    // The all-day gig uses DATE values with DTEND on the next day. Timed gigs use local times
    // without Z or TZID, while DTSTAMP is UTC. CR LF and lone CR in the notes both become an
    // escaped \n.
    const QStringList events{
        QStringLiteral("BEGIN:VEVENT"),
        uid_of(all_day),
        QStringLiteral("DTSTAMP:20250304T050607Z"),
        QStringLiteral("DTSTART;VALUE=DATE:20250614"),
        QStringLiteral("DTEND;VALUE=DATE:20250615"),
        QStringLiteral("SUMMARY:A\\; B\\, C\\\\D"),
        QStringLiteral("LOCATION:Kiel"),
        QStringLiteral("DESCRIPTION:\\nGage: 500\\,00 €"),
        QStringLiteral("STATUS:CONFIRMED"),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("BEGIN:VEVENT"),
        uid_of(timed),
        QStringLiteral("DTSTAMP:20250304T050607Z"),
        QStringLiteral("DTSTART:20250614T213000"),
        QStringLiteral("DTEND:20250614T234500"),
        QStringLiteral("SUMMARY:Clubnacht"),
        QStringLiteral("LOCATION:Halle 7\\, Berlin"),
        QStringLiteral(
            "DESCRIPTION:Veranstalter: Club\\, \"Keller\"\\nGage: 1234\\,50 €\\nZeile 1\\nZeile 2\\nZeile 3"),
        QStringLiteral("STATUS:CONFIRMED"),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("BEGIN:VEVENT"),
        uid_of(overnight),
        QStringLiteral("DTSTAMP:20250304T050607Z"),
        QStringLiteral("DTSTART:20250701T220000"),
        QStringLiteral("DTEND:20250702T020000"), // an end before the start lies on the next day
        QStringLiteral("SUMMARY:Bis zum Morgen"),
        QStringLiteral("LOCATION:Halle 7"),
        QStringLiteral("DESCRIPTION:"),
        QStringLiteral("STATUS:CANCELLED"),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    EXPECT_EQ(lines.mid(head.size()), events);

    // The parser reads back the unescaped values, so the summary becomes A; B, C\D again.
    const QJsonObject parsed = python_json(READ_ICAL, path).toObject();
    EXPECT_EQ(parsed.value(QStringLiteral("name")).toString(), QStringLiteral("Tarvello Gigs 2025"));
    const QJsonArray read = parsed.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(read.size(), 3);
    const QJsonObject first = read[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("SUMMARY")).toString(), QStringLiteral("A; B, C\\D"));
    EXPECT_EQ(first.value(QStringLiteral("DTSTART")).toString(), QStringLiteral("2025-06-14"));
    EXPECT_EQ(first.value(QStringLiteral("DTEND")).toString(), QStringLiteral("2025-06-15"));
    EXPECT_EQ(first.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("\nGage: 500,00 €"));
    const QJsonObject second = read[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("DTSTART")).toString(), QStringLiteral("2025-06-14T21:30:00"));
    EXPECT_EQ(second.value(QStringLiteral("DTEND")).toString(), QStringLiteral("2025-06-14T23:45:00"));
    EXPECT_EQ(second.value(QStringLiteral("DESCRIPTION")).toString(),
              QStringLiteral("Veranstalter: Club, \"Keller\"\nGage: 1234,50 €\nZeile 1\nZeile 2\nZeile 3"));
    EXPECT_EQ(second.value(QStringLiteral("LOCATION")).toString(), QStringLiteral("Halle 7, Berlin"));
    const QJsonObject third = read[2].toObject();
    EXPECT_EQ(third.value(QStringLiteral("DTEND")).toString(), QStringLiteral("2025-07-02T02:00:00"));
    EXPECT_EQ(third.value(QStringLiteral("STATUS")).toString(), QStringLiteral("CANCELLED"));
}

TEST_F(ExportIcalTest, TimedEventsLastAsLongAsTheGig)
{
    struct Case {
        QDate date;
        QTime start;
        std::optional<QTime> end;
        int minutes; ///< the event's length as a calendar reads it; -1: no DTEND
    };
    // 22:00 to 04:00 is 360 minutes, 23:00 to 00:00 is 60, and 20:00 to 19:59 is 1439, one minute
    // short of a day. An end equal to the start, or no end, gives no DTEND at all.
    const std::vector<Case> cases{
        {QDate(2025, 6, 14), QTime(21, 30), QTime(23, 45), 135},
        {QDate(2025, 6, 14), QTime(22, 0), QTime(4, 0), 360}, // a club night past midnight
        {QDate(2025, 6, 14), QTime(23, 0), QTime(0, 0), 60},
        {QDate(2025, 12, 31), QTime(22, 0), QTime(3, 30), 330}, // into the next year
        {QDate(2025, 2, 28), QTime(20, 0), QTime(19, 59), 1439},
        {QDate(2025, 6, 14), QTime(20, 0), QTime(20, 0), -1}, // no length: the start instant
        {QDate(2025, 6, 14), QTime(20, 0), std::nullopt, -1},
    };
    for (const Case& c : cases)
        insert(gig(QStringLiteral("Gig"), c.date, c.start, c.end));

    const QString path = out_path(QStringLiteral("Gigs.ics"));
    ex::export_gigs_ical(owner, 2025, path);
    // Prints each event's start as ISO text and its length in whole minutes from DTEND minus
    // DTSTART, or -1 when DTEND is missing.
    const QString read_lengths = QStringLiteral(R"(
import icalendar, json, sys
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for e in cal.walk('VEVENT'):
    start = e.decoded('DTSTART')
    out.append([start.isoformat(), int((e.decoded('DTEND') - start).total_seconds() // 60) if 'DTEND' in e else -1])
print(json.dumps({'result': out}))
)");
    const QJsonArray events = python_json(read_lengths, path).toArray();
    ASSERT_EQ(events.size(), qsizetype(cases.size()));
    // The export orders by date: match each event to its case by start and length.
    std::multiset<std::pair<QString, int>> expected, found;
    // A multiset is needed because the two 20:00 cases without length share one key. QDateTime
    // without a zone prints like Python's isoformat of a naive datetime, for example
    // 2025-06-14T21:30:00.
    for (const Case& c : cases)
        expected.insert({QDateTime(c.date, c.start).toString(Qt::ISODate), c.minutes});
    for (const QJsonValue event : events)
        found.insert({event[0].toString(), event[1].toInt()});
    EXPECT_EQ(found, expected);
    // The gig of 31 December ending at 03:30 ends on 1 January of the next year.
    EXPECT_TRUE(raw_lines(path).contains(QStringLiteral("DTEND:20260101T033000")));
}

// UIDs stay the same between a year-filtered and an unfiltered export and after the clock moves;
// only DTSTAMP follows the clock.
TEST_F(ExportIcalTest, UidsStayTheSameAcrossExports)
{
    const Gig a = insert(gig(QStringLiteral("A"), QDate(2025, 1, 1)));
    const Gig b = insert(gig(QStringLiteral("B"), QDate(2025, 1, 2)));
    const QString first_path = out_path(QStringLiteral("first.ics"));
    const QString second_path = out_path(QStringLiteral("second.ics"));
    ex::export_gigs_ical(owner, 2025, first_path);
    platform::clock::set_fixed_now(QDateTime(QDate(2025, 3, 5), QTime(8, 0), Qt::UTC));
    ex::export_gigs_ical(owner, std::nullopt, second_path);

    const auto uids = [&](const QString& path) {
        return raw_lines(path).filter(QRegularExpression(QStringLiteral("^UID:")));
    };
    const QStringList first = uids(first_path);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(uids(second_path), first);
    // The parts from the first '-' on differ, so the hex part depends on the gig and not only on
    // the shared suffix.
    EXPECT_NE(first[0].mid(first[0].indexOf(QLatin1Char('-'))), first[1].mid(first[1].indexOf(QLatin1Char('-'))));
    // A UID is the gig id, a '-', eight lower-case hex digits and a fixed suffix.
    const QRegularExpression form(QStringLiteral("^UID:(\\d+)-[0-9a-f]{8}@tarvello$"));
    EXPECT_EQ(form.match(first[0]).captured(1), QString::number(a.id));
    EXPECT_EQ(form.match(first[1]).captured(1), QString::number(b.id));
    // DTSTAMP follows the clock set above.
    EXPECT_EQ(raw_lines(second_path).filter(QStringLiteral("DTSTAMP:")).first(),
              QStringLiteral("DTSTAMP:20250305T080000Z"));
}

TEST_F(ExportIcalTest, YearWithoutGigsAndEscapingTable)
{
    const QString path = out_path(QStringLiteral("leer.ics"));
    // A year without gigs gives the seven header lines plus END:VCALENDAR, eight lines in all.
    ex::export_gigs_ical(owner, 2030, path);
    EXPECT_EQ(raw_lines(path).size(), 8);
    EXPECT_FALSE(raw_lines(path).contains(QStringLiteral("BEGIN:VEVENT")));
    EXPECT_TRUE(raw_lines(path).contains(QStringLiteral("X-WR-CALNAME:Tarvello Gigs 2030")));

    // nullopt gives an empty string. Each backslash is doubled and ; and , get one backslash, so
    // a\;b,c becomes a\\\;b\,c. CR LF, lone CR and lone LF each become \n, and non-ASCII text
    // passes unchanged.
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, QString()},
        {QStringLiteral("a\\;b,c"), QStringLiteral("a\\\\\\;b\\,c")},
        {QStringLiteral("one\r\ntwo\rthree\nfour"), QStringLiteral("one\\ntwo\\nthree\\nfour")},
        {QStringLiteral("Grüße € 😀"), QStringLiteral("Grüße € 😀")},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(ex::_esc(value), escaped);
    // A date is written as yyyyMMdd, and a UTC date-time adds T, the time and a trailing Z.
    EXPECT_EQ(ex::_ical_dt(QDate(2025, 6, 4)), QStringLiteral("20250604"));
    EXPECT_EQ(ex::_ical_dtt(QDateTime(QDate(2025, 6, 4), QTime(1, 2, 3), Qt::UTC)), QStringLiteral("20250604T010203Z"));
}
