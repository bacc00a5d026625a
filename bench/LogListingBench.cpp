// The transaction log listed into the window's memo: TForm1::OnPcPosLogResult
// against the least any listing must do, which is to read every field once,
// build the whole text in memory and hand it to the same memo in one call.
//
// The window is the real one, shown on the offscreen platform. No component is
// registered, so FormCreate's activation fails into a recorded error box; the
// log handler does not need the component.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdio>
#include <map>

#include "Harness.h"
#include "LogRecords.h"
#include "Unit1.h"
#include "toolkit/qt/QtAccess.h"
#include "toolkit/Application.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

using bench::Stats;

// What the floor does: the fields in the order the console lists them, one
// string, one setPlainText. It reads through the same interfaces so that the
// comparison is about how the text reaches the memo, not about the records.
QString BuildListing(pcpos::_PcPosLogResult* result) {
    using L = pcpos::_PcPosLog;
    struct Line {
        QString label;
        ole::HRESULT (STDMETHODCALLTYPE L::*getter)(ole::BSTR*);
    };
    static const Line kLines[] = {
        {QStringLiteral("Amount: "), &L::get_Amount},
        {QStringLiteral("Card No: "), &L::get_CardNo},
        {QStringLiteral("TransactionNo: "), &L::get_TransactionNo},
        {QStringLiteral("Rrn: "), &L::get_Rrn},
        {QStringLiteral("TransactionDate: "), &L::get_TransactionDate},
        {QStringLiteral("TransactionTime: "), &L::get_TransactionTime},
        {QStringLiteral("ResponseCode: "), &L::get_ResponseCode},
    };
    ole::SafeArrayPtr logs;
    if (ole::Failed(result->get_Logs(logs.Put())) || !logs) bench::Fatal("the log result gave no array");
    QString text;
    ole::BStr value;
    const ole::LONG lower = logs.LowerBound();
    const ole::LONG upper = lower + static_cast<ole::LONG>(logs.Count()) - 1;
    for (ole::LONG i = lower; i <= upper; ++i) {
        ole::IUnknown* element = nullptr;
        ole::SafeArrayGetElement(logs.Get(), &i, &element);
        auto log = ole::ComPtr<L>::Adopt(static_cast<L*>(static_cast<ole::IDispatch*>(element)));
        for (const Line& line : kLines) {
            (log.Get()->*line.getter)(value.Put());
            text += line.label;
            text += QStringView(value.View());
            text += QLatin1Char('\n');
        }
        if (i != upper) text += QLatin1String("\n=====================\n");
    }
    return text;
}

struct Sizes {
    int entries;
    int rounds;  // pairs of runs
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    toolkit::TApplication application(argc, argv);
    std::vector<rtl::String> boxes;
    application.SetErrorPresenter([&](const rtl::String&, const rtl::String& text) { boxes.push_back(text); });

    TForm1 form;
    form.Show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // The memo as Qt's own widget: the floor fills it with Qt alone.
    QPlainTextEdit* memo = toolkit::qt::Widget<QPlainTextEdit>(*form.txtLogResult);

    const Sizes sizes[] = {{1000, 40}, {10000, 16}, {100000, 8}};
    struct Samples {
        std::vector<double> candidate, floor;
    };
    std::map<int, Samples> samples;
    std::map<int, ole::ComPtr<pcpos::_PcPosLogResult>> results;
    for (const Sizes& s : sizes) results[s.entries] = ole::MakeObject<bench::LogResult>(s.entries);

    // Deferred work (layout, scroll range, repaint) is part of what the user
    // waits for, so both sides end with a pass of the event loop.
    auto candidate = [&](int n) {
        memo->clear();
        QApplication::processEvents();
        return bench::TimeOnce([&] {
            form.OnPcPosLogResult(&form, results[n].Get());
            QApplication::processEvents();
        });
    };
    auto floor = [&](int n) {
        memo->clear();
        QApplication::processEvents();
        return bench::TimeOnce([&] {
            memo->setPlainText(BuildListing(results[n].Get()));
            // The handler also shows the log request's status in two boxes.
            ole::LONG code = 0;
            ole::BStr status;
            results[n]->get_StatusCode(&code);
            results[n]->get_StatusText(status.Put());
            toolkit::qt::Widget<QLineEdit>(*form.txtResponseCode)->setText(QString::fromStdU16String(status.Str()));
            toolkit::qt::Widget<QLineEdit>(*form.txtStatus)
                ->setText(QString::number(code) + QStringLiteral(" - ") + QString::fromStdU16String(status.Str()));
            QApplication::processEvents();
        });
    };

    // For a profiler: `--only candidate|floor ENTRIES RUNS` repeats one side
    // and prints its times, without the table.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--only")) {
        const bool isCandidate = args[2] == QLatin1String("candidate");
        const int n = args[3].toInt(), runs = args[4].toInt();
        if (!results.count(n)) results[n] = ole::MakeObject<bench::LogResult>(static_cast<std::size_t>(n));
        for (int i = 0; i < runs; ++i)
            std::printf("%s %d: %s\n", isCandidate ? "candidate" : "floor", n,
                        bench::FormatSeconds(isCandidate ? candidate(n) : floor(n)).c_str());
        return 0;
    }

    // Once per size, untimed: both sides must put exactly the same text in the memo.
    for (const Sizes& s : sizes) {
        candidate(s.entries);
        const QString listed = memo->toPlainText();
        floor(s.entries);
        const QString built = memo->toPlainText();
        if (listed != built || built != BuildListing(results[s.entries].Get()))
            bench::Fatal("the memo's text after OnPcPosLogResult differs from the text built in memory");
        if (built.count(QLatin1Char('\n')) != 7 * s.entries + 2 * (s.entries - 1))
            bench::Fatal("the listing does not hold 7 lines and a separator per entry");
    }

    // Rounds visit every size, so the 10,000 and 100,000 runs that the growth
    // figure pairs up were taken close together in time. Within a round the
    // order alternates (candidate first, then floor first).
    int maxRounds = 0;
    for (const Sizes& s : sizes) maxRounds = std::max(maxRounds, s.rounds);
    for (int r = 0; r < maxRounds; ++r) {
        for (const Sizes& s : sizes) {
            if (r >= s.rounds) continue;
            Samples& out = samples[s.entries];
            if (r % 2 == 0) {
                out.candidate.push_back(candidate(s.entries));
                out.floor.push_back(floor(s.entries));
            } else {
                out.floor.push_back(floor(s.entries));
                out.candidate.push_back(candidate(s.entries));
            }
        }
    }
    memo->clear();

    std::vector<bench::Row> rows;
    for (const Sizes& s : sizes) {
        const Samples& x = samples[s.entries];
        const Stats ratio = bench::Summarize(bench::PairedRatios(x.candidate, x.floor));
        char name[64];
        std::snprintf(name, sizeof name, "log listing, %d entries", s.entries);
        // At 100,000 entries the goal is tight: the floor's time grows faster
        // than linearly (Qt's document; see the growth rows), so staying within
        // 1.1x of it there is what a listing linear in its own part looks like.
        const double limit = s.entries == 100000 ? 1.1 : 1.5;
        bench::Row row = bench::RatioRow(name, bench::Summarize(x.candidate), bench::Summarize(x.floor), ratio, limit);
        rows.push_back(s.entries == 10000 || s.entries == 100000 ? row : bench::WithoutGoal(row));
    }
    {
        // Growth, for context: how the listing's time scales from 10,000 to
        // 100,000 entries (linear would be 10), next to the floor's own; the
        // "floor" column is the 10,000 run.
        const Samples& small = samples[10000];
        const Samples& large = samples[100000];
        const Stats growth = bench::Summarize(bench::PairedRatios(large.candidate, small.candidate));
        bench::Row row = bench::RatioRow("  (listing's growth, 100,000 / 10,000)", bench::Summarize(large.candidate),
                                         bench::Summarize(small.candidate), growth, 12.0);
        rows.push_back(bench::WithoutGoal(row));
        const Stats floorGrowth = bench::Summarize(bench::PairedRatios(large.floor, small.floor));
        bench::Row info = bench::RatioRow("  (floor's own growth, same sizes)", bench::Summarize(large.floor),
                                          bench::Summarize(small.floor), floorGrowth, 12.0);
        rows.push_back(bench::WithoutGoal(info));
    }
    std::printf("FormCreate without a component left %zu recorded error box(es), as intended.\n", boxes.size());
    bench::Report("Log listing into the memo (offscreen), OnPcPosLogResult vs. one setPlainText", rows);
    return 0;
}
