#include "Feedback.h"

#include "Http.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>

namespace padwright::online {
namespace {
constexpr int kFeedbackTimeoutMs = 3000;
}

QString Trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString MemoText(const QString& text) {
    QString memo;
    memo.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            memo += QStringLiteral("\r\n");
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            memo += c;
        }
    }
    return memo;
}

QString VoteText(const QString& english, const QString& caption) {
    return caption == english ? english : english + QStringLiteral(" (") + caption + QLatin1Char(')');
}

QString FeedbackText(Vote::Choice vote, const QString& likeCaption, const QString& dislikeCaption,
                     const QString& comment) {
    QString text;
    if (vote == Vote::Like)
        text = VoteText(kLikeText, likeCaption) + QLatin1Char('\r');
    else if (vote == Vote::Dislike)
        text = VoteText(kDislikeText, dislikeCaption) + QLatin1Char('\r');
    return text + comment;
}

QStringList FeedbackFields(const QString& appTitle, const QString& appVersion, const QString& feedback,
                           const QString& email) {
    QStringList fields = {QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + appTitle,
                          QStringLiteral("version=") + appVersion, QStringLiteral("feedback=") + feedback};
    if (!email.isEmpty())
        fields << QStringLiteral("email=") + email;
    return fields;
}

bool IsValidEmail(const QString& address) {
    struct CodeDeleter {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchDeleter {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };
    static const std::unique_ptr<pcre2_code, CodeDeleter> pattern = [] {
        const char* source = "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return std::unique_ptr<pcre2_code, CodeDeleter>(pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, nullptr));
    }();
    if (!pattern)
        return false;
    const QByteArray subject = address.toUtf8();
    const std::unique_ptr<pcre2_match_data, MatchDeleter> match(
        pcre2_match_data_create_from_pattern(pattern.get(), nullptr));
    return pcre2_match(pattern.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()), PCRE2_SIZE(subject.size()), 0,
                       PCRE2_NOTEMPTY, match.get(), nullptr) >= 0;
}

bool SendFeedback(const QStringList& fields) {
    QString response;
    try {
        response = HttpPostForm(ServiceAddress("https", "/php/feedback.php"), fields, kFeedbackTimeoutMs);
    } catch (...) {
        try {
            response = HttpPostForm(ServiceAddress("http", "/php/feedback.php"), fields, kFeedbackTimeoutMs);
        } catch (...) {
            // both failed: not delivered; the network's own errors are never shown
        }
    }
    return Trimmed(response) == QLatin1String("OK");
}

} // namespace padwright::online
