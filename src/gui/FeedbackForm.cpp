#include "FeedbackForm.h"

#include "AppIdentity.h"
#include "Messages.h"
#include "i18n/Language.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace padwright::gui {
namespace {

constexpr int kMaxComment = 10000;

QString Tr(const char* text) {
    return TranslateText(QString::fromUtf8(text));
}

QFont Pixels(const QFont& base, int size, bool bold = false) {
    QFont font = base;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QFrame* Strip(QWidget* parent, const char* name, int height) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFixedHeight(height);
    return frame;
}

// A vote toggle: a panel with a caption and a face at its left.
QLabel* VotePanel(QWidget* parent, const char* name, const char* caption, int width, QLabel*& image,
                  const char* imageName, const QString& picture) {
    auto* panel = new QLabel(Tr(caption), parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedSize(width, 40);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFont(Pixels(parent->font(), 16));
    panel->setCursor(Qt::PointingHandCursor);
    panel->setAutoFillBackground(true);
    panel->setLineWidth(2);
    image = new QLabel(panel);
    image->setObjectName(QString::fromLatin1(imageName));
    image->setGeometry(4, 4, 32, 32);
    image->setPixmap(QIcon(picture).pixmap(32, 32));
    return panel;
}

} // namespace

TFeedbackForm::TFeedbackForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FeedbackForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Tahoma")));
    setFixedSize(525, 326);
    setWindowTitle(QString::fromStdString(Identity().AppProductName) + QLatin1Char(' ') + Tr("feedback"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = Strip(this, "Panel3", 46);
    auto* votes = new QHBoxLayout(Panel3);
    votes->setContentsMargins(4, 3, 4, 3);
    votes->setSpacing(4);
    Panel4 = VotePanel(Panel3, "Panel4", "I like it!", 257, Image1, "Image1", QStringLiteral(":/icons/smile.svg"));
    Panel5 = VotePanel(Panel3, "Panel5", "I dislike it!", 256, Image2, "Image2", QStringLiteral(":/icons/sad.svg"));
    votes->addWidget(Panel4);
    votes->addWidget(Panel5);
    column->addWidget(Panel3);

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(8, 6, 8, 4);
    middle->setSpacing(6);
    Label1 = new QLabel(Tr("We would really appreciate your feedback."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(Pixels(font(), 16));
    Label2 = new QLabel(Tr("What did you like or dislike?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(Pixels(font(), 13, true));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(Pixels(font(), 13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    middle->addWidget(Label1);
    middle->addWidget(Label2);
    middle->addWidget(Memo1, 1);
    column->addLayout(middle, 1);

    Panel1 = Strip(this, "Panel1", 30);
    auto* emailRow = new QHBoxLayout(Panel1);
    emailRow->setContentsMargins(8, 2, 8, 2);
    Label3 = new QLabel(Tr("Include my e-mail:"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(100);
    emailRow->addWidget(Label3);
    emailRow->addWidget(Edit1, 1);
    column->addWidget(Panel1);

    Panel2 = Strip(this, "Panel2", 39);
    auto* buttonRow = new QHBoxLayout(Panel2);
    buttonRow->setContentsMargins(8, 3, 8, 3);
    buttonRow->addStretch(1);
    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/feedback.svg")), Tr("Send"), Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(172, 33);
    BitBtn1->setFont(Pixels(font(), 16));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setAutoDefault(false); // Enter is no short-cut for Send
    buttonRow->addWidget(BitBtn1);
    column->addWidget(Panel2);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    Memo1->setFocus();

    // A comment holds at most kMaxComment characters, however it was typed or pasted.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        if (text.size() > kMaxComment) {
            Memo1->setPlainText(text.left(kMaxComment));
            Memo1->moveCursor(QTextCursor::End);
        }
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    for (QWidget* w : {Panel4, Image1, Panel5, Image2})
        w->installEventFilter(this);
    paintVotes();
}

void TFeedbackForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) { // centred on the screen, not on the main window
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Panel4 || watched == Image1)
            Image1MouseDown();
        else
            Image2MouseDown();
        return true;
    }
    return false;
}

void TFeedbackForm::Image1MouseDown() {
    m_vote.press(online::Vote::Like);
    paintVotes();
}

void TFeedbackForm::Image2MouseDown() {
    m_vote.press(online::Vote::Dislike);
    paintVotes();
}

void TFeedbackForm::paintVotes() {
    // The panels' colours are the program's own, not the visual style's.
    const QPalette app = QApplication::palette();
    for (QLabel* panel : {Panel4, Panel5}) {
        const bool selected = m_vote.choice() == (panel == Panel4 ? online::Vote::Like : online::Vote::Dislike);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, app.color(selected ? QPalette::Highlight : QPalette::Button));
        palette.setColor(QPalette::WindowText, app.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        panel->setPalette(palette);
        panel->setFrameStyle(QFrame::Panel | (selected ? QFrame::Sunken : QFrame::Raised));
    }
}

void TFeedbackForm::BitBtn1Click() {
    using online::Trimmed;
    // The box's lines are sent with CR LF between them, as a memo holds its text.
    const QString comment = Trimmed(online::MemoText(Memo1->toPlainText()));
    if (comment.isEmpty()) {
        Memo1->setFocus();
        QApplication::beep();
        return;
    }
    const QString feedback = online::FeedbackText(m_vote.choice(), Panel4->text(), Panel5->text(), comment);
    const QString email = Trimmed(Edit1->text());
    if (!email.isEmpty() && !online::IsValidEmail(email)) {
        Edit1->setFocus();
        ShowMessage(this, Tr("Failure"), Tr("Invalid e-mail address!"), MessageIcon::Error);
        return;
    }
    const AppIdentity& id = Identity();
    const QStringList fields = online::FeedbackFields(QString::fromStdString(id.AppTitle),
                                                      QString::fromStdString(id.AppVersion), feedback, email);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool delivered = online::SendFeedback(fields); // never throws
    QApplication::restoreOverrideCursor();
    if (delivered) {
        ShowMessage(this, Tr("Success"), Tr("Your feedback is received.") + QStringLiteral("\r\r") + Tr("Thank you!"),
                    MessageIcon::Information);
        close();
    } else {
        ShowMessage(this, Tr("Failure"),
                    Tr("Something went wrong. Your feedback could not be delivered.") + QStringLiteral("\r\r") +
                        Tr("Please try again later."),
                    MessageIcon::Error);
    }
}

} // namespace padwright::gui
