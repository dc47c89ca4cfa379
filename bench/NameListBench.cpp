// Times the name-list operations of the window on the offscreen platform: the formula window
// appending the 1000 names of "test$.txt" (one edit) against appending them line by line, and
// opening and saving a list of 100,000 names. Prints the best of several runs.
//   build/bin/bench-name-list [runs]
#include "Dialogs.h"
#include "FormFormula.h"
#include "NameListEdit.h"
#include "names/Formula.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using padwright::gui::TFormFormula;

namespace {

const QString kDefaultList = QStringLiteral("Test1.txt\nTest2.txt\nTest3.txt\nTest4.txt\nTest5.txt");

double BestMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QPlainTextEdit memo;
    memo.resize(547, 300);
    memo.show();

    const double formula = BestMs(
        runs, [&] { memo.setPlainText(kDefaultList); },
        [&] {
            auto* form = new TFormFormula(&memo);
            form->show();
            form->BitBtn1Click(); // "test$.txt"
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(); // the list repaints
        });
    const std::vector<std::string> names = padwright::ExpandFormula("test$.txt");
    const double oneByOne = BestMs(
        runs, [&] { memo.setPlainText(kDefaultList); },
        [&] {
            for (const std::string& name : names)
                memo.appendPlainText(QString::fromStdString(name));
            QCoreApplication::processEvents();
        });
    std::printf("append 1000 names (formula window, one edit): %8.2f ms\n", formula);
    std::printf("append 1000 names line by line (for scale):   %8.2f ms  (%.1fx)\n", oneByOne, oneByOne / formula);

    QTemporaryDir dir;
    const QString path = dir.filePath("names.txt");
    QString big;
    for (int i = 0; i < 100000; ++i)
        big += QStringLiteral("name %1.txt\n").arg(i);
    memo.setPlainText(big);
    padwright::gui::SetFileDialogHandler([&](const padwright::gui::FileDialogRequest&) { return path; });
    const double save = BestMs(
        runs, [] {}, [&] { padwright::gui::SaveNameListAs(nullptr, &memo); });
    const double open = BestMs(
        runs, [&] { memo.clear(); },
        [&] {
            padwright::gui::OpenNameList(nullptr, &memo);
            QCoreApplication::processEvents();
        });
    const double plain = BestMs(
        runs, [&] { memo.clear(); },
        [&] {
            memo.setPlainText(big);
            QCoreApplication::processEvents();
        });
    std::printf("save a list of 100,000 names:                 %8.2f ms\n", save);
    std::printf("open a list of 100,000 names:                 %8.2f ms\n", open);
    std::printf("setPlainText of that list (for scale):        %8.2f ms\n", plain);
    return 0;
}
