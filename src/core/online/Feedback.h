#pragma once

#include <QString>
#include <QStringList>

// The logic of the feedback dialog: the vote, the text and fields sent, the e-mail check and
// the delivery.
namespace padwright::online {

// At most one of the two votes is selected; pressing the selected one withdraws it.
class Vote {
public:
    enum Choice { None, Like, Dislike };
    Choice choice() const { return m_choice; }
    void press(Choice pressed) { m_choice = m_choice == pressed ? None : pressed; }

private:
    Choice m_choice = None;
};

inline const QString kLikeText = QStringLiteral("I like it!");
inline const QString kDislikeText = QStringLiteral("I dislike it!");

// "Trim": without leading and trailing blanks and control characters (codes up to 32).
QString Trimmed(const QString& text);

// A multi-line box's text as a memo holds it: every line break (LF, CR or CR LF) as CR LF.
QString MemoText(const QString& text);

// The vote's English text, with the shown caption in parentheses when it is a translation.
QString VoteText(const QString& english, const QString& caption);

// The feedback text: the vote's text and a CR when there is a vote, then the comment.
QString FeedbackText(Vote::Choice vote, const QString& likeCaption, const QString& dislikeCaption,
                     const QString& comment);

// The request: cmd, appname, version, feedback and, only with an address, email.
QStringList FeedbackFields(const QString& appTitle, const QString& appVersion, const QString& feedback,
                           const QString& email);

// Whether an e-mail address has the accepted form (ASCII letters, digits and a few marks).
bool IsValidEmail(const QString& address);

// Posts the fields to the service, over https and, when that gets no response, over http,
// 3000 ms each. True when the answer, trimmed, is exactly "OK".
bool SendFeedback(const QStringList& fields);

} // namespace padwright::online
