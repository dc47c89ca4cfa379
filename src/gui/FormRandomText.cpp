#include "FormRandomText.h"

#include "Dialogs.h"
#include "Messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <charconv>
#include <optional>
#include <string>

namespace padwright::gui {
namespace {

// The seed typed: a whole number that fits in 64 bits, or nothing.
std::optional<std::uint64_t> ParseSeed(const QString& text) {
    const std::string s = text.toStdString();
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

TFormRandomText::TFormRandomText(const RandomTextSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormRandomText"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Random Text"));

    CheckBox1 = new QCheckBox(QStringLiteral("Fill the files with random text"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(settings.enabled);

    Label1 = new QLabel(QStringLiteral("Seed:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(QString::number(settings.seed), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,20}")), Edit1));
    Label1->setBuddy(Edit1);

    Label2 = new QLabel(QStringLiteral("Compressibility:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(0, 100);
    SpinEdit1->setSuffix(QStringLiteral(" %"));
    SpinEdit1->setValue(settings.compressibility);
    Label2->setBuddy(SpinEdit1);

    Label3 = new QLabel(QStringLiteral("The share of the text that zlib level 6 removes.\n"
                                       "Each file of a run takes the next seed."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));

    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;

    auto* form = new QFormLayout;
    form->addRow(Label1, Edit1);
    form->addRow(Label2, SpinEdit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* column = new QVBoxLayout(this);
    column->addWidget(CheckBox1);
    column->addLayout(form);
    column->addWidget(Label3);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(CheckBox1, &QCheckBox::toggled, this, &TFormRandomText::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormRandomText::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormRandomText::BitBtn2Click);
    CheckBox1Click();
}

RandomTextSettings TFormRandomText::settings() const {
    RandomTextSettings s;
    s.enabled = CheckBox1->isChecked();
    s.seed = ParseSeed(Edit1->text()).value_or(0);
    s.compressibility = SpinEdit1->value();
    return s;
}

// The seed and the compressibility matter only with the switch on.
void TFormRandomText::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(Label3)})
        w->setEnabled(on);
}

void TFormRandomText::BitBtn1Click() {
    if (CheckBox1->isChecked() && !ParseSeed(Edit1->text())) {
        ShowMessage(this, QStringLiteral("Random Text"),
                    QStringLiteral("The seed is a whole number from 0 to 18446744073709551615."), MessageIcon::Warning);
        Edit1->setFocus();
        return;
    }
    accept();
}

void TFormRandomText::BitBtn2Click() {
    reject();
}

} // namespace padwright::gui
