#include "FormMoreTypes.h"

#include "Dialogs.h"
#include "formats/FormatTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <map>

namespace padwright::gui {
namespace {

QString FamilyTitle(Family family) {
    switch (family) {
    case Family::Text:
        return QStringLiteral("Text");
    case Family::Office:
        return QStringLiteral("Office");
    case Family::Archive:
        return QStringLiteral("Archive");
    case Family::Image:
        return QStringLiteral("Image");
    case Family::Sound:
        return QStringLiteral("Sound");
    case Family::Video:
        return QStringLiteral("Video");
    }
    return {};
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// "HTML (.html, .htm)": the type and every extension a name of it may end in.
QString Caption(const FileFormat& format) {
    QStringList extensions;
    for (const std::string_view extension : format.extensions)
        extensions << Latin1(extension);
    return Latin1(format.name) + " (" + extensions.join(", ") + ")";
}

} // namespace

TFormMoreTypes::TFormMoreTypes(const std::set<const FileFormat*>& ticked, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormMoreTypes"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("More File Types"));

    auto* column = new QVBoxLayout(this);
    std::map<Family, QVBoxLayout*> groups; // in the order of the families
    for (const FileFormat* format : FileFormats()) {
        if (format->box >= 0)
            continue;
        auto* box = new QCheckBox(Caption(*format), this);
        box->setObjectName("CheckBox" + Latin1(format->name));
        box->setChecked(ticked.contains(format));
        Boxes.emplace_back(format, box);
        QVBoxLayout*& group = groups[format->family];
        if (!group)
            group = new QVBoxLayout;
        group->addWidget(box);
    }
    // The families side by side, each a column of its types.
    auto* families = new QHBoxLayout;
    for (const auto& [family, layout] : groups) {
        auto* group = new QGroupBox(FamilyTitle(family), this);
        layout->addStretch(1);
        group->setLayout(layout);
        families->addWidget(group);
    }
    column->addLayout(families);

    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::set<const FileFormat*> TFormMoreTypes::ticked() const {
    std::set<const FileFormat*> on;
    for (const auto& [format, box] : Boxes)
        if (box->isChecked())
            on.insert(format);
    return on;
}

} // namespace padwright::gui
