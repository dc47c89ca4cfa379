// How long the main window's event loop goes unanswered while Generate writes a large file: a 1 ms
// timer measures its own lateness for the whole run.
//   bench-window-latency FOLDER [BYTES]     (default 1 GiB of Lines)
#include "AppForm.h"
#include "Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-window-latency FOLDER [BYTES]\n");
        return 2;
    }
    const int bytes = argc > 2 ? QString(argv[2]).toInt() : 1073741824;
    padwright::gui::SetMessageHandler([](const padwright::gui::ShownMessage&) {});
    padwright::gui::TAppForm form;
    form.show();
    form.Edit8->setText(QString::fromLocal8Bit(argv[1]));
    form.SpinEdit1->setValue(bytes);
    form.RadioButtonLines->setChecked(true);
    form.Memo1->setPlainText(QStringLiteral("latency.txt"));

    QElapsedTimer clock;
    qint64 last = 0, worst = 0, ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (form.isGenerating()) {
            worst = std::max(worst, now - last);
            ++ticks;
        }
        last = now;
    });
    QObject::connect(&form, &padwright::gui::TAppForm::generationFinished, [&] {
        std::printf("window, %d bytes of Lines: %s in %.2f s; longest unanswered event loop %.1f ms over %lld ticks\n",
                    bytes, qPrintable(form.StatusPanel->text()), clock.elapsed() / 1000.0, worst / 1e6, ticks);
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        timer.start(1);
        form.BitBtn1->click();
    });
    return app.exec();
}
