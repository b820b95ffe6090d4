// The mail form read back by Python's email parser (policy default, which reports defects).

#include "platform/errors.h"
#include "platform/mime_message.h"
#include "support/fixtures.h"
#include "support/python.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace mime = platform::mime;

namespace {

// Reads the built message from standard input and prints one JSON object. It holds the names of
// the defect classes found in the message and in its From and Subject headers, and the decoded
// subject, sender name and address. It adds the date in ISO form, the plain-text body, and the
// first attachment's file name and its bytes in hex (null without one). It ends with whether any
// line longer than RFC 5322's 998-byte limit appears when Python writes the message out again.
const QString PARSE = QStringLiteral(R"(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
sender = msg["From"].addresses[0]
att = next(msg.iter_attachments(), None)
print(json.dumps({
    "defects": [type(d).__name__ for d in msg.defects] + [type(d).__name__ for d in msg["From"].defects]
               + [type(d).__name__ for d in msg["Subject"].defects],
    "subject": str(msg["Subject"]), "name": sender.display_name, "addr": sender.addr_spec,
    "date": msg["Date"].datetime.isoformat(),
    "body": msg.get_body(("plain",)).get_content(),
    "filename": att.get_filename() if att is not None else None,
    "data": att.get_payload(decode=True).hex() if att is not None else None,
    "long_lines": [l for l in msg.as_bytes().split(b"\n") if len(l) > 998] != [],
}, ensure_ascii=False))
)");

// A failing script is reported with its error output, but the function still returns what it could
// read. That is an empty object when the output is not JSON, so the field checks then fail one by
// one and the test does not stop.
QJsonObject parsed(const QByteArray& message)
{
    const auto result = testing_support::run_python(PARSE, {}, message);
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

// A message valid in every field, of which each test changes only the field it is about. The zone
// of 3600 seconds reads back in Python as +01:00.
mime::Message sample()
{
    mime::Message m;
    m.from_name = QStringLiteral("DJ Max");
    m.from_addr = QStringLiteral("max@example.test");
    m.to = QStringLiteral("kunde@example.test");
    m.subject = QStringLiteral("Test");
    m.body = QStringLiteral("Hallo");
    m.date = QDateTime(QDate(2026, 12, 15), QTime(9, 40, 55), QTimeZone(3600));
    return m;
}

} // namespace

TEST(MimeMessage, HeaderTextsAndFileNamesSurviveThePythonParser)
{
    struct Case {
        const char* name;
        QString subject;
        QString from_name;
        QString file_name;
    };
    // The 120 ü take 240 bytes in UTF-8, more than one RFC 2047 encoded word can carry, so subject
    // and name need several encoded words on folded lines.
    const QString long_umlauts = QString(120, QChar(0x00fc)) + QStringLiteral(" Ende");
    // With "Subject: " in front this makes a 959-byte line: far past the 78 characters RFC 5322
    // recommends, yet under its 998-byte limit.
    const QString long_ascii = QString(950, QLatin1Char('a'));
    const std::vector<Case> cases{
        {"plain ASCII", QStringLiteral("Gig am Freitag"), QStringLiteral("DJ Max"), QStringLiteral("vertrag.pdf")},
        {"umlauts and a dash", QStringLiteral("Auftrittsvereinbarung – Köln"), QStringLiteral("Jürgen Groß"),
         QStringLiteral("Übersicht März.pdf")},
        {"emoji across word limits", QString(30, QChar(0x00e4)) + QStringLiteral("🎵🎶🎵🎶"), QStringLiteral("🎧 DJ"),
         QStringLiteral("🎵.txt")},
        {"long text of two-byte characters", long_umlauts, long_umlauts, QStringLiteral("a.txt")},
        {"long ASCII beyond a line", long_ascii, QStringLiteral("Max"), QStringLiteral("a.txt")},
        {"name with specials", QStringLiteral("a=?b?c"), QStringLiteral("Müller, \"DJ\" Max"),
         QStringLiteral("say \"hi\"\\.txt")},
        {"ASCII name with comma and quotes", QStringLiteral("x"), QStringLiteral("Max, \"The DJ\" (Berlin)"),
         QStringLiteral("a b.txt")},
        {"encoded-word look-alike", QStringLiteral("=?utf-8?b?SGFsbG8=?="), QStringLiteral("=?utf-8?b?SGFsbG8=?="),
         QStringLiteral("a.txt")},
        {"the sender address as name", QStringLiteral("x"), QStringLiteral("max@example.test"),
         QStringLiteral("a.txt")},
    };
    // 14 bytes with a NUL, a 0xFF byte, a CRLF and a line holding a single dot, all of which a
    // text encoding or the mail transport could alter; the hex comparison shows they arrive
    // unchanged.
    const QByteArray data = QByteArray("\x00\xff\r\n.\r\nbinary", 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mime::Message m = sample();
        m.subject = c.subject;
        m.from_name = c.from_name;
        m.attachment = mime::Attachment{c.file_name, data};
        const QJsonObject p = parsed(mime::build(m));
        EXPECT_EQ(p[u"subject"].toString(), c.subject);
        // Python's address parser keeps the folding blank between encoded words, which the
        // standard (and mail programs) drop; only a name longer than one word meets that.
        QString name = p[u"name"].toString();
        QString expected_name = c.from_name;
        // Worked numbers: "Jürgen Groß" is 13 bytes and is compared exactly. The long umlaut name
        // is 245 bytes, so the blanks are removed on both sides before comparing.
        if (c.from_name.toUtf8().size() > 45) {
            name.remove(QLatin1Char(' '));
            expected_name.remove(QLatin1Char(' '));
        }
        EXPECT_EQ(name, expected_name);
        EXPECT_EQ(p[u"addr"].toString(), QStringLiteral("max@example.test"));
        EXPECT_EQ(p[u"filename"].toString(), c.file_name);
        EXPECT_EQ(p[u"data"].toString(), QString::fromLatin1(data.toHex()));
        // A parser that only recovered from a malformed header would still record a defect here,
        // so an empty list means every part was well formed.
        EXPECT_EQ(p[u"defects"].toArray(), QJsonArray());
        EXPECT_FALSE(p[u"long_lines"].toBool());
    }
}

TEST(MimeMessage, DateBodyAndLineEnds)
{
    mime::Message m = sample();
    m.body = QStringLiteral("Zeile 1\nZeile 2\r\nZeile 3\rEnde – ß");
    const QByteArray built = mime::build(m);
    const QJsonObject p = parsed(built);
    EXPECT_EQ(p[u"date"].toString(), QStringLiteral("2026-12-15T09:40:55+01:00"));
    // Each of LF, CRLF and a lone CR in the body becomes one CRLF, so three line breaks stay
    // three.
    EXPECT_EQ(p[u"body"].toString(), QStringLiteral("Zeile 1\r\nZeile 2\r\nZeile 3\r\nEnde – ß"));
    EXPECT_TRUE(p[u"filename"].isNull());
    // Every line of the message ends in CRLF.
    EXPECT_FALSE(QByteArray(built).replace("\r\n", "").contains('\n'));
    EXPECT_FALSE(QByteArray(built).replace("\r\n", "").contains('\r'));

    // A negative half-hour zone checks the sign and the minutes of the offset; the day is written
    // without a leading zero.
    EXPECT_EQ(mime::date_text(QDateTime(QDate(2027, 3, 5), QTime(23, 5, 0), QTimeZone(-(4 * 3600 + 30 * 60)))),
              QByteArray("Fri, 5 Mar 2027 23:05:00 -0430"));
}

TEST(MimeMessage, LineBreaksInHeaderValuesAreRefused)
{
    // Pointers to members let one loop set each header field in turn on a fresh sample message.
    for (auto field : {&mime::Message::from_name, &mime::Message::from_addr, &mime::Message::to, &mime::Message::cc,
                       &mime::Message::subject}) {
        mime::Message m = sample();
        // A CRLF followed by header text would start a new header line; build must throw
        // ValueError rather than write it, and a lone LF is refused as well.
        m.*field = QStringLiteral("a\r\nBcc: evil@example.test");
        EXPECT_THROW(mime::build(m), platform::ValueError);
        m.*field = QStringLiteral("a\nb");
        EXPECT_THROW(mime::build(m), platform::ValueError);
    }
    mime::Message m = sample();
    // A bare CR in an attachment's file name is refused too, even with empty data.
    m.attachment = mime::Attachment{QStringLiteral("a\r.txt"), {}};
    EXPECT_THROW(mime::build(m), platform::ValueError);
}
