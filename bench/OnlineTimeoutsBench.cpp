// How long a request to a misbehaving service holds its caller.
//   bench-online-timeouts post URL TIMEOUT-MS   one HttpPostForm
//   bench-online-timeouts feedback              SendFeedback to PADWRIGHT_SERVICE_HOST (https, then http)
// Prints the outcome (bytes of the body, or the failure) and the milliseconds it took.
#include "online/Feedback.h"
#include "online/Http.h"

#include <QElapsedTimer>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char* argv[]) {
    using namespace padwright::online;
    const std::string mode = argc > 1 ? argv[1] : "";
    QElapsedTimer timer;
    timer.start();
    std::string outcome;
    if (mode == "post" && argc == 4) {
        try {
            const QString body =
                HttpPostForm(QString::fromLocal8Bit(argv[2]), {QStringLiteral("cmd=check")}, std::stoi(argv[3]));
            outcome = std::to_string(body.toUtf8().size()) + " bytes";
        } catch (const std::exception& e) {
            outcome = std::string("failed: ") + e.what();
        }
    } else if (mode == "feedback") {
        outcome = SendFeedback({QStringLiteral("cmd=feedback"), QStringLiteral("feedback=bench")}) ? "delivered"
                                                                                                   : "not delivered";
    } else {
        std::fprintf(stderr, "usage: %s post URL TIMEOUT-MS | feedback\n", argv[0]);
        return 2;
    }
    std::printf("%s in %lld ms\n", outcome.c_str(), static_cast<long long>(timer.elapsed()));
    return 0;
}
