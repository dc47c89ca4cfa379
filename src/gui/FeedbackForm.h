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

    QFrame* Panel3;
    QLabel* Panel4; // "I like it!"
    QLabel* Image1;
    QLabel* Panel5; // "I dislike it!"
    QLabel* Image2;
    QLabel* Label1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QFrame* Panel1;
    QLabel* Label3;
    QLineEdit* Edit1;
    QFrame* Panel2;
    QPushButton* BitBtn1;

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
