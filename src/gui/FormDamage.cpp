#include "FormDamage.h"

#include "Dialogs.h"
#include "Messages.h"
#include "formats/FormatTable.h"
#include "run/Variants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace padwright::gui {
namespace {

const QStringList kKinds{"truncate", "zero-head", "junk", "flip", "checksum"};
const QString kDefaultMethod = QStringLiteral("Default of the type");

} // namespace

TFormDamage::TFormDamage(const FileVariants& variants, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormDamage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Damage and Password"));

    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    CheckBox1 = named(new QCheckBox(QStringLiteral("Damage each finished file:"), this), "CheckBox1");
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems(kKinds);
    Label1 = named(new QLabel(QStringLiteral("Amount:"), this), "Label1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setPlaceholderText(QStringLiteral("default"));
    Label1->setBuddy(Edit1);
    if (variants.damage) {
        CheckBox1->setChecked(true);
        const std::string text = variants.damage.text();
        const std::size_t colon = text.find(':');
        ComboBox1->setCurrentText(QString::fromStdString(text.substr(0, colon)));
        if (variants.damage.count)
            Edit1->setText(QString::fromStdString(text.substr(colon + 1)));
    }

    CheckBox2 = named(new QCheckBox(QStringLiteral("Write the content of another type:"), this), "CheckBox2");
    ComboBox2 = named(new QComboBox(this), "ComboBox2");
    for (const FileFormat* format : FileFormats())
        ComboBox2->addItem(QString::fromUtf8(format->extension().data(), qsizetype(format->extension().size())));
    if (variants.as) {
        CheckBox2->setChecked(true);
        ComboBox2->setCurrentText(
            QString::fromUtf8(variants.as->extension().data(), qsizetype(variants.as->extension().size())));
    }

    CheckBox3 = named(new QCheckBox(QStringLiteral("Protect each file with a password:"), this), "CheckBox3");
    Edit2 = named(new QLineEdit(QString::fromStdString(variants.encryption.password), this), "Edit2");
    Edit2->setEchoMode(QLineEdit::Password);
    CheckBox3->setChecked(!variants.encryption.password.empty());
    Label2 = named(new QLabel(QStringLiteral("Encryption:"), this), "Label2");
    ComboBox3 = named(new QComboBox(this), "ComboBox3");
    // The methods of the table's rows, each once, in the table's order.
    ComboBox3->addItem(kDefaultMethod);
    for (const FileFormat* format : FileFormats())
        for (const std::string_view method : format->encryptions)
            if (const QString text = QString::fromUtf8(method.data(), qsizetype(method.size()));
                ComboBox3->findText(text) < 0)
                ComboBox3->addItem(text);
    if (!variants.encryption.method.empty())
        ComboBox3->setCurrentText(QString::fromStdString(variants.encryption.method));
    Label2->setBuddy(ComboBox3);

    Label3 = named(new QLabel(QStringLiteral("The checksum is that of ") + QString::fromStdString(ChecksumTypesText()) +
                                  QStringLiteral(" files; a password is taken by ") +
                                  QString::fromStdString(PasswordTypesText()) + QStringLiteral(" files."),
                              this),
                   "Label3");
    Label3->setWordWrap(true);

    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;

    auto* grid = new QGridLayout;
    grid->addWidget(CheckBox1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label1, 1, 0, Qt::AlignRight);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(CheckBox2, 2, 0);
    grid->addWidget(ComboBox2, 2, 1);
    grid->addWidget(CheckBox3, 3, 0);
    grid->addWidget(Edit2, 3, 1);
    grid->addWidget(Label2, 4, 0, Qt::AlignRight);
    grid->addWidget(ComboBox3, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(Label3);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3})
        connect(box, &QCheckBox::toggled, this, &TFormDamage::CheckBoxClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormDamage::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormDamage::BitBtn2Click);
    CheckBoxClick();
}

std::optional<Damage> TFormDamage::shownDamage() const {
    const QString amount = Edit1->text().trimmed();
    return ParseDamage((ComboBox1->currentText() + (amount.isEmpty() ? QString() : ":" + amount)).toStdString());
}

FileVariants TFormDamage::variants() const {
    FileVariants v;
    if (CheckBox1->isChecked())
        v.damage = shownDamage().value_or(Damage{});
    if (CheckBox2->isChecked())
        v.as = FindFormat(ComboBox2->currentText().toStdString());
    if (CheckBox3->isChecked()) {
        v.encryption.password = Edit2->text().toStdString();
        if (ComboBox3->currentIndex() > 0)
            v.encryption.method = ComboBox3->currentText().toStdString();
    }
    return v;
}

// Each choice's fields matter only with its switch on.
void TFormDamage::CheckBoxClick() {
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1)})
        w->setEnabled(CheckBox1->isChecked());
    ComboBox2->setEnabled(CheckBox2->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Label2), static_cast<QWidget*>(ComboBox3)})
        w->setEnabled(CheckBox3->isChecked());
}

void TFormDamage::BitBtn1Click() {
    if (CheckBox1->isChecked() && !shownDamage()) {
        ShowMessage(this, windowTitle(),
                    QStringLiteral("The amount is a whole number of bytes (of bits for flip, above 0 for junk and "
                                   "flip), or a percentage below 100 for truncate; checksum takes none."),
                    MessageIcon::Warning);
        Edit1->setFocus();
        return;
    }
    if (CheckBox3->isChecked() && Edit2->text().isEmpty()) {
        ShowMessage(this, windowTitle(), QStringLiteral("Type the password."), MessageIcon::Warning);
        Edit2->setFocus();
        return;
    }
    accept();
}

void TFormDamage::BitBtn2Click() {
    reject();
}

} // namespace padwright::gui
