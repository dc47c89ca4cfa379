#pragma once

#include "content/ContentWriter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace padwright::gui {

// What the files of a run become besides their names' type: damaged, of another type's content, or
// protected by a password. None at every start.
struct FileVariants {
    Damage damage;
    const FileFormat* as = nullptr;
    Encryption encryption; // the method empty for the types' default
};

// The damage and password dialog (Options > "Damage and Password..."). OK keeps what it shows;
// Cancel and closing keep what was there before. The password is kept for the window's session
// alone, never saved.
class TFormDamage : public QDialog {
    Q_OBJECT

public:
    explicit TFormDamage(const FileVariants& variants, QWidget* parent = nullptr);

    // The settings as the dialog shows them; the damage is none where its amount cannot be read.
    FileVariants variants() const;

    QCheckBox* CheckBox1; // "Damage each finished file:"
    QComboBox* ComboBox1; // the kind of damage: truncate, zero-head, junk, flip, checksum
    QLabel* Label1;       // "Amount:"
    QLineEdit* Edit1;     // the amount of the damage (bytes, bits or a percentage), empty for its default
    QCheckBox* CheckBox2; // "Write the content of another type:"
    QComboBox* ComboBox2; // that type, by its extension
    QCheckBox* CheckBox3; // "Protect each file with a password:"
    QLineEdit* Edit2;     // the password, shown as dots
    QLabel* Label2;       // "Encryption:"
    QComboBox* ComboBox3; // the method: the types' default, or one of the methods the types take
    QLabel* Label3;       // which types take what
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void CheckBoxClick();

private:
    std::optional<Damage> shownDamage() const;
};

} // namespace padwright::gui
