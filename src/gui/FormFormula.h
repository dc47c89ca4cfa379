#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The formula window: the user types a file name with a wildcard, and "OK" appends one name per
// value of the wildcard's series to the name list. Not modal; several can be open at once, each
// appending to the same list. It deletes itself when closed.
class TFormFormula : public QDialog {
    Q_OBJECT

public:
    // names: the list the names are appended to. It may go away while the window is open.
    explicit TFormFormula(QPlainTextEdit* names, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QPlainTextEdit> m_names;
    bool m_placed = false;
};
