#include "FormFormula.h"

#include "Dialogs.h"
#include "Messages.h"
#include "NameListEdit.h"
#include "names/Formula.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace padwright::gui {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, int left, int top, int width,
                  bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    // The size fits the text in the window's font; a wider substitute font must not clip it.
    label->move(left, top);
    label->resize(std::max(width, label->sizeHint().width()), std::max(13, label->sizeHint().height()));
    return label;
}

} // namespace

TFormFormula::TFormFormula(QPlainTextEdit* names, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_names(names) {
    setObjectName(QStringLiteral("FormFormula"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Formula"));
    QFont font(QStringLiteral("Tahoma"), 8);
    // Where Tahoma is missing, a font of similar width keeps the layout closest to its design.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    setFont(font);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("*"), 8, 8, 7, true);
    Label8 = MakeLabel(this, "Label8", QStringLiteral("Any Character"), 32, 8, 70);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("%"), 8, 27, 13, true);
    Label9 = MakeLabel(this, "Label9", QStringLiteral("Vowel (aeiou)"), 32, 27, 65);
    Label5 = MakeLabel(this, "Label5", QStringLiteral("&"), 8, 46, 9, true);
    Label10 = MakeLabel(this, "Label10", QStringLiteral("Consonant (bcdfghjklmnpqrstvwxyz)"), 32, 46, 176);
    Label6 = MakeLabel(this, "Label6", QStringLiteral("#"), 8, 64, 9, true);
    Label11 = MakeLabel(this, "Label11", QStringLiteral("Digit (0-9)"), 32, 64, 48);
    Label7 = MakeLabel(this, "Label7", QStringLiteral("$"), 8, 83, 7, true);
    Label12 = MakeLabel(this, "Label12", QStringLiteral("Number Series (0-999)"), 32, 83, 108);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Please enter your filename formula:"), 8, 108, 171);

    Edit1 = new QLineEdit(QStringLiteral("test$.txt"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 125, 200, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // not the line edit's 32767

    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    BitBtn1 = okCancel.ok;
    BitBtn1->setGeometry(8, 163, 95, 25);
    BitBtn2 = okCancel.cancel;
    BitBtn2->setGeometry(113, 163, 95, 25);

    // The window is 217 pixels wide unless a substitute font needs more room for a caption.
    int width = 217;
    for (const QLabel* label : findChildren<QLabel*>())
        width = std::max(width, label->geometry().right() + 1 + 8);
    const int extra = width - 217;
    Edit1->resize(Edit1->width() + extra, Edit1->height());
    BitBtn1->resize(BitBtn1->width() + extra / 2, BitBtn1->height());
    BitBtn2->setGeometry(BitBtn2->x() + extra / 2, BitBtn2->y(), BitBtn2->width() + extra - extra / 2,
                         BitBtn2->height());
    setFixedSize(width, 201);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormFormula::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormFormula::BitBtn2Click);
    Edit1->setFocus();
}

void TFormFormula::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_placed)
        return;
    // Centred on the screen, not on the window that opened it.
    m_placed = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormFormula::BitBtn1Click() {
    padwright::gui::Guarded(this, [this] {
        const std::vector<std::string> names = padwright::ExpandFormula(Edit1->text().toStdString());
        if (names.empty()) {
            padwright::gui::ShowMessage(this, QString::fromUtf8(padwright::kNoWildcardCaption),
                                        QString::fromUtf8(padwright::kNoWildcardMessage),
                                        padwright::gui::MessageIcon::Warning);
            return;
        }
        if (m_names)
            padwright::gui::AppendNames(m_names, names);
        close();
    });
}

void TFormFormula::BitBtn2Click() {
    close();
}

} // namespace padwright::gui
