#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace padwright::gui {

// The formula window: the user types a file name with a wildcard, and "OK" appends one name per
// value of the wildcard's series to the name list. Not modal; several can be open at once, each
// appending to the same list. It deletes itself when closed.
class TFormFormula : public QDialog {
    Q_OBJECT

public:
    // names: the list the names are appended to. It may go away while the window is open.
    explicit TFormFormula(QPlainTextEdit* names, QWidget* parent = nullptr);

    QLabel* Label1;       // "*"
    QLabel* Label2;       // "Please enter your filename formula:"
    QLabel* Label4;       // "%"
    QLabel* Label5;       // "&"
    QLabel* Label6;       // "#"
    QLabel* Label7;       // "$"
    QLabel* Label8;       // "Any Character", what * stands for
    QLabel* Label9;       // "Vowel (aeiou)", what % stands for
    QLabel* Label10;      // "Consonant (...)", what & stands for
    QLabel* Label11;      // "Digit (0-9)", what # stands for
    QLabel* Label12;      // "Number Series (0-999)", what $ stands for
    QLineEdit* Edit1;     // the formula
    QPushButton* BitBtn1; // OK: appends the names
    QPushButton* BitBtn2; // Cancel

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QPlainTextEdit> m_names;
    bool m_placed = false;
};

} // namespace padwright::gui
