#pragma once

#include "content/ContentWriter.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace padwright::gui {

// The random text dialog (Options > Random Text...): the switch, the seed and the compressibility
// of seeded random text in place of the character or the line. OK keeps what it shows; Cancel
// and closing keep what was there before.
class TFormRandomText : public QDialog {
    Q_OBJECT

public:
    explicit TFormRandomText(const RandomTextSettings& settings, QWidget* parent = nullptr);

    // The settings as the dialog shows them (line length 0: the main window sets it).
    RandomTextSettings settings() const;

    QCheckBox* CheckBox1; // "Fill the files with random text"
    QLabel* Label1;       // "Seed:"
    QLineEdit* Edit1;     // the seed, 0 to 18446744073709551615
    QLabel* Label2;       // "Compressibility:"
    QSpinBox* SpinEdit1;  // the share zlib level 6 removes, 0 to 100 %
    QLabel* Label3;       // what the compressibility means
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void CheckBox1Click();
};

} // namespace padwright::gui
