// Times the invoice with 40 items and the default contract against a floor measured in the same
// run: the same lines of text drawn on QPdfWriter pages by QPainter alone (no layout, no tables,
// no logo), alternating the two, and reports the medians and their ratio. Run in a Release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BENCH=ON
//   ninja -C build-release bench_pdf && QT_QPA_PLATFORM=offscreen build-release/bin/bench_pdf [rounds]
// It works in a temporary HOME of its own and removes it at the end.

#include "support/document_bench.h"

#include "config.h"
#include "controllers/contract_controller.h"
#include "database/engine.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the vector by value, so sorting leaves the caller's samples untouched. An odd count
// returns the middle value; an even count averages the two middle ones, e.g. {4, 1, 3, 2} sorts to
// 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall time, not CPU time, read in nanoseconds and turned into milliseconds: 2,500,000 ns gives
// 2.5 ms.
double time_ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor: each line drawn at its place with one font, a new page every 60 lines, into memory.
QByteArray floor_pdf(const QStringList& lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, and with zero margins the coordinates
        // below count in points from the page's corner.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QFont font;
        font.setFamilies(pdf_frame::font_families());
        font.setPointSizeF(9);
        painter.setFont(font);
        int row = 0;
        for (const QString& line : lines) {
            // Sixty rows at 12 pt from y = 60 put the last row at 60 + 12 * 59 = 768 pt, which is
            // still inside the 842 pt height of A4.
            if (row == 60) {
                writer.newPage();
                row = 0;
            }
            // The post-increment places the first line of a page at y = 60 and the next at y = 72.
            painter.drawText(QPointF(70, 60 + 12 * row++), line);
        }
    }
    // The buffer is read only after the inner scope has closed. Destroying the painter ends
    // painting, and that finishes the PDF in the buffer.
    return buffer.data();
}

} // namespace

int main(int argc, char** argv)
{
    // HOME is switched before the application object, config::init() and database::init_db() run,
    // so what they create goes into the temporary folder, which is deleted when `home` goes out of
    // scope.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A non-numeric or non-positive argument makes atoi give 0 or less, which is raised to 1
    // round. Without an argument there are 30 rounds.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    config::init();
    database::init_db();

    const models::Profile profile = bench_support::add_document_profile();

    models::Invoice invoice;
    invoice.invoice_number = QStringLiteral("RE-2026-040");
    invoice.date = QDate(2026, 3, 2);
    invoice.due_date = QDate(2026, 3, 16);
    models::Contact contact;
    contact.name = QStringLiteral("Anna Berger");
    contact.company = QStringLiteral("Kellerwerk");
    invoice.contact = contact;
    invoice.gig = std::optional<models::Gig>();
    std::vector<models::InvoiceItem> items;
    QStringList invoice_lines{QStringLiteral("DJ Mira Sandvik"), QStringLiteral("RECHNUNG"),
                              QStringLiteral("Kellerwerk"), QStringLiteral("Anna Berger"),
                              QStringLiteral("Pos Beschreibung Menge Einzelpreis MwSt. Gesamt")};
    for (int i = 0; i < 40; ++i) {
        models::InvoiceItem item;
        item.description = QStringLiteral("Leistung %1 mit etwas längerer Beschreibung").arg(i + 1);
        item.quantity = 1;
        item.unit_price = 100 + i;
        item.tax_rate = 19;
        item.position = i;
        items.push_back(item);
        // Each floor line carries the same text as the invoice's table row, so both sides draw
        // comparable strings.
        invoice_lines
            << QStringLiteral("%1 %2 1 %3,00 EUR 19 % %3,00 EUR").arg(i + 1).arg(item.description).arg(100 + i);
    }
    invoice.items = items;
    // These match the items: prices 100 to 139 sum to 4,780, 19 % of that is 908.20, and together
    // they make 5,688.20.
    invoice.amount_net = 4780;
    invoice.amount_tax = 908.2;
    invoice.amount_gross = 5688.2;
    invoice_lines << QStringLiteral("Nettobetrag: 4.780,00 EUR") << QStringLiteral("zzgl. 19 % MwSt.: 908,20 EUR")
                  << QStringLiteral("Gesamtbetrag: 5.688,20 EUR") << QStringLiteral("Bitte überweisen Sie den Betrag");

    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest");
    gig.date = QDate(2026, 7, 4);
    models::Contract contract;
    contract.content = contract_controller::render_template(contract_controller::DEFAULT_TEMPLATE(),
                                                            contract_controller::build_context(gig, profile));
    const QStringList contract_lines = contract.content->split(u'\n');

    // Both generated documents overwrite this one file on every call. The floors never touch the
    // disk.
    const QString out = QDir(home.path()).filePath(QStringLiteral("bench.pdf"));
    struct Series {
        const char* name;
        std::function<void()> document;
        std::function<void()> floor;
        std::vector<double> doc_ms, floor_ms;
    };
    std::vector<Series> series{
        {"invoice, 40 items",
         [&] { pdf_service::generate_invoice_pdf(invoice, profile.id, out); },
         [&] { floor_pdf(invoice_lines); },
         {},
         {}},
        {"default contract",
         [&] { pdf_service::generate_contract_pdf(contract, profile.id, out); },
         [&] { floor_pdf(contract_lines); },
         {},
         {}},
    };
    // One untimed pass of each, so that one-off costs do not land in the first timed round.
    for (Series& s : series) { // warm-up: fonts, image decoding
        s.document();
        s.floor();
    }
    // Document and floor alternate within each round, so a slowdown of the machine partway through
    // the run affects both series alike.
    for (int r = 0; r < rounds; ++r)
        for (Series& s : series) {
            s.doc_ms.push_back(time_ms(s.document));
            s.floor_ms.push_back(time_ms(s.floor));
        }
    std::printf("%-20s %12s %12s %8s   (median of %d rounds)\n", "document", "document ms", "floor ms", "ratio",
                rounds);
    for (const Series& s : series) {
        // The ratio tells how many floors one document costs: 12.0 ms against 3.0 ms prints 4.0.
        const double d = median(s.doc_ms), f = median(s.floor_ms);
        std::printf("%-20s %12.1f %12.1f %8.1f\n", s.name, d, f, d / f);
    }
    return 0;
}
