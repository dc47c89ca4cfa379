#include "StatusLabel.h"

#include <QPainter>
#include <QStyle>

namespace padwright::gui {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    // Whatever the text, the label takes the width its layout gives it and asks for no more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void StatusLabel::setText(const QString& text) {
    QLabel::setText(text);
    updateToolTip();
}

QString StatusLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize StatusLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize StatusLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the frame, without QLabel's own text
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusLabel::updateToolTip() {
    setToolTip(shownText() == text() ? QString() : text());
}

} // namespace padwright::gui
