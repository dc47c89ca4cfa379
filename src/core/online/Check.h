#pragma once

#include "SettingsKey.h"

#include <QString>
#include <atomic>
#include <memory>

// The background update check: once per run a worker asks the maker's service which version is
// current and publishes the answer for the window.
namespace padwright::online {

// What one pass publishes. The worker writes everything else before it sets CheckFinished
// (release); the window reads the rest only after it has seen the flag set (acquire).
struct CheckState {
    bool CheckerStarted = false; // the window's alone
    std::atomic<bool> CheckFinished{false};
    bool UpdateAvailable = false;
    qint64 ShowUpdateSetting = 1;
    QString LatestVersion;
    QString DownloadURL;
    std::unique_ptr<SettingsKey> SettingsRegistry;

    bool finished() const { return CheckFinished.load(std::memory_order_acquire); }
};

// The program's one instance. It is never destroyed, so that a pass still running when the
// program ends (it is abandoned) never writes into freed memory.
CheckState& SharedCheck();

// The update check pass. It runs with the application identity's AppTitle and AppVersion.
class TChecker {
public:
    explicit TChecker(CheckState& state) : m_state(state) {}

    // Starts a pass on a thread of its own that frees itself when the pass ends.
    static void Start(CheckState& state);

    void Execute();
    void CheckNow();

private:
    CheckState& m_state;
};

// The value of a one-line element "<tag>value</tag>" (tag in lower case), matched exactly
// without trimming; empty when the line is not that element.
QString ExtractTag(const QString& line, const QString& tag);

// What a response of the update service says. ok is false for a response that counts as failed:
// one that starts with "ERROR", has fewer than four lines or a status (line 4, <result>) other
// than 0 or 1, or a version (line 1) or address (line 2) longer than 64 or 2048 characters.
struct CheckResponse {
    bool ok = false;
    QString version;
    QString url;
};
CheckResponse ParseCheckResponse(const QString& response);

// "StrToInt" of the version without its dots: a whole decimal number in the signed 32-bit range.
bool IsNumericVersion(QString version);

// Reversible scrambling of the stored download address: upper-case hex pairs of the UTF-8
// bytes mixed with a running 16-bit state. UnscrambleText gives an empty text for a text that
// is not hex pairs (a trailing odd digit is ignored).
QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& text);

// The user's default locale in language-region form ("de-DE"), "xx" when it has none.
QString GetLocaleName();
// The machine identifier sent with the request, or an empty text.
QString GetMachineGuid();
// The "os=" value: "name (Version major.minor, Build n, 64-bit Edition)", with
// " Service Pack n" after the name when one is installed.
QString OperatingSystemDescription();
QString FormatOsDescription(const QString& name, int major, int minor, int build, int servicePack, bool is64Bit);

// Today in the user's short date format: the day of the daily request limit.
QString TodayText();

} // namespace padwright::online
