#pragma once

#include "online/Feedback.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace padwright::gui {

// The feedback dialog: an optional vote, a comment and an optional e-mail address, sent to the
// maker's service. Modal; destroyed when it closes.
class TFeedbackForm : public QDialog {
    Q_OBJECT

public:
    explicit TFeedbackForm(QWidget* parent = nullptr);

    QFrame* Panel3;        // the vote row
    QLabel* Panel4;        // vote "I like it!"
    QLabel* Image1;        // the smiling face of Panel4
    QLabel* Panel5;        // vote "I dislike it!"
    QLabel* Image2;        // the sad face of Panel5
    QLabel* Label1;        // "We would really appreciate your feedback."
    QLabel* Label2;        // "What did you like or dislike?"
    QPlainTextEdit* Memo1; // the comment
    QFrame* Panel1;        // the e-mail row
    QLabel* Label3;        // "Include my e-mail:"
    QLineEdit* Edit1;      // the e-mail address (optional)
    QFrame* Panel2;        // the button row
    QPushButton* BitBtn1;  // Send

    online::Vote::Choice vote() const { return m_vote.choice(); }

public slots:
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Image1MouseDown();
    void Image2MouseDown();
    void paintVotes();

    online::Vote m_vote;
};

} // namespace padwright::gui
