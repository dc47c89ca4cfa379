#include "about/Pictures.h"

#include "BuildInfo.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace padwright::gui::pictures {
namespace {

const QColor kLime(0x7C, 0xFC, 0x5A);
const QColor kDeepGreen(0x1F, 0x8F, 0x3A);

// Renders a drawing made for a design space of designSize into a transparent pixmap.
QPixmap Render(QSize size, qreal dpr, QSizeF designSize, const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(QSize(qRound(size.width() * dpr), qRound(size.height() * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(size.width() / designSize.width(), size.height() / designSize.height());
    draw(p);
    return pixmap;
}

// One sheet of paper with ruled lines, its top-left corner at the origin.
void Sheet(QPainter& p, QRectF r, const QColor& paper, const QColor& ink, int lines) {
    p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
    p.setBrush(paper);
    p.drawRoundedRect(r, 2.5, 2.5);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    const qreal step = r.height() / (lines + 1.5);
    for (int i = 1; i <= lines; ++i) {
        const qreal y = r.top() + step * (i + 0.3);
        const qreal right = r.right() - r.width() * (i == lines ? 0.45 : 0.14);
        p.drawLine(QPointF(r.left() + r.width() * 0.14, y), QPointF(right, y));
    }
}

// The mark: three sheets fanned out, the front one with a green band at its top.
void PageStack(QPainter& p, QPointF centre, qreal height) {
    const qreal w = height * 0.72;
    const QRectF sheet(-w / 2, -height / 2, w, height);
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(-14 + i * 9);
        p.translate((i - 1) * height * 0.06, 0);
        const int shade = 150 + i * 45;
        Sheet(p, sheet, QColor(shade, shade, shade), QColor(shade - 70, shade - 60, shade - 70), 6);
        if (i == 2) {
            QLinearGradient band(sheet.topLeft(), sheet.topRight());
            band.setColorAt(0, kDeepGreen);
            band.setColorAt(1, kLime);
            p.setPen(Qt::NoPen);
            p.setBrush(band);
            p.drawRoundedRect(QRectF(sheet.left(), sheet.top(), sheet.width(), height * 0.12), 2.5, 2.5);
        }
        p.restore();
    }
}

QFont FittedFont(const QString& text, qreal width, qreal height, int weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(weight));
    qreal size = height;
    font.setPixelSize(int(size));
    while (size > 6 && QFontMetricsF(font).horizontalAdvance(text) > width) {
        size -= 1;
        font.setPixelSize(int(size));
    }
    return font;
}

void DrawLogo(QPainter& p) {
    // Design space 344 x 105.
    PageStack(p, QPointF(52, 52.5), 78);

    const QString name = QStringLiteral(PADWRIGHT_PRODUCT);
    const QFont nameFont = FittedFont(name, 228, 46, QFont::Bold);
    QPainterPath text;
    text.addText(QPointF(104, 62), nameFont, name);
    QLinearGradient fill(0, 24, 0, 64);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xC8, 0xF7, 0xC0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(text);

    // An underline that fades out, and the maker's name in spaced capitals.
    QLinearGradient rule(104, 0, 330, 0);
    rule.setColorAt(0, kLime);
    rule.setColorAt(1, QColor(kLime.red(), kLime.green(), kLime.blue(), 0));
    p.setBrush(rule);
    p.drawRect(QRectF(106, 72, 224, 2.2));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(11);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(small);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawText(QPointF(107, 91), QStringLiteral(PADWRIGHT_COMPANY).toUpper());
}

void DrawCat(QPainter& p) {
    // Design space 320 x 220: a cat sitting on a stack of paper, lit from the upper left.
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(160 + (i % 2 ? 3 : -3), 200 - i * 7);
        p.rotate(i % 2 ? 1.5 : -1.2);
        const int shade = 170 + i * 20;
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.setBrush(QColor(shade, shade, shade - 8));
        p.drawRoundedRect(QRectF(-92, -5, 184, 9), 1.5, 1.5);
        p.restore();
    }

    QLinearGradient fur(110, 40, 210, 190);
    fur.setColorAt(0, QColor(0x4A, 0x4A, 0x50));
    fur.setColorAt(1, QColor(0x18, 0x18, 0x1C));
    const QPen rim(QColor(0x6E, 0x6E, 0x78), 1.6);

    // Tail curling round the front.
    QPainterPath tail;
    tail.moveTo(205, 172);
    tail.cubicTo(250, 170, 262, 140, 244, 118);
    tail.cubicTo(238, 110, 228, 114, 234, 124);
    tail.cubicTo(246, 142, 232, 160, 200, 162);
    tail.closeSubpath();
    p.setPen(rim);
    p.setBrush(fur);
    p.drawPath(tail);

    // Body: a pear shape.
    QPainterPath body;
    body.moveTo(160, 70);
    body.cubicTo(206, 72, 222, 140, 212, 172);
    body.cubicTo(206, 182, 114, 182, 108, 172);
    body.cubicTo(98, 140, 114, 72, 160, 70);
    p.drawPath(body);

    // Front paws.
    p.drawEllipse(QRectF(130, 166, 24, 13));
    p.drawEllipse(QRectF(166, 166, 24, 13));

    // Head with ears.
    QPainterPath head;
    head.addEllipse(QRectF(120, 28, 80, 64));
    QPainterPath ears;
    ears.moveTo(126, 52);
    ears.lineTo(128, 12);
    ears.lineTo(154, 34);
    ears.closeSubpath();
    ears.moveTo(194, 52);
    ears.lineTo(192, 12);
    ears.lineTo(166, 34);
    ears.closeSubpath();
    p.drawPath(head.united(ears));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8A, 0x4F, 0x5C));
    QPainterPath inner;
    inner.moveTo(131, 40);
    inner.lineTo(132, 21);
    inner.lineTo(146, 33);
    inner.closeSubpath();
    inner.moveTo(189, 40);
    inner.lineTo(188, 21);
    inner.lineTo(174, 33);
    inner.closeSubpath();
    p.drawPath(inner);

    // Eyes that glow green, with slit pupils and a highlight.
    for (const qreal cx : {144.0, 176.0}) {
        QRadialGradient glow(QPointF(cx, 56), 12);
        glow.setColorAt(0, QColor(kLime.red(), kLime.green(), kLime.blue(), 110));
        glow.setColorAt(1, QColor(kLime.red(), kLime.green(), kLime.blue(), 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(cx, 56), 12, 12);
        QRadialGradient iris(QPointF(cx - 1.5, 54), 8);
        iris.setColorAt(0, QColor(0xE4, 0xFF, 0x8A));
        iris.setColorAt(1, QColor(0x3C, 0xC8, 0x3C));
        p.setBrush(iris);
        p.drawEllipse(QPointF(cx, 56), 7.5, 6.5);
        p.setBrush(QColor(0x0A, 0x0A, 0x0A));
        p.drawEllipse(QPointF(cx, 56), 1.8, 5.6);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(QPointF(cx - 2.6, 53.4), 1.4, 1.4);
    }

    // Nose, mouth and whiskers.
    QPainterPath nose;
    nose.moveTo(156, 66);
    nose.lineTo(164, 66);
    nose.lineTo(160, 71);
    nose.closeSubpath();
    p.setBrush(QColor(0xD9, 0x8C, 0x9A));
    p.drawPath(nose);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9A, 0x9A, 0xA4), 1.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    mouth.moveTo(160, 71);
    mouth.cubicTo(160, 76, 154, 78, 151, 75);
    mouth.moveTo(160, 71);
    mouth.cubicTo(160, 76, 166, 78, 169, 75);
    p.drawPath(mouth);
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xD0, 200), 0.9, Qt::SolidLine, Qt::RoundCap));
    for (int i = -1; i <= 1; ++i) {
        p.drawLine(QPointF(146, 70 + i * 3), QPointF(112, 66 + i * 8));
        p.drawLine(QPointF(174, 70 + i * 3), QPointF(208, 66 + i * 8));
    }
}

void DrawArrow(QPainter& p) {
    // Design space 16 x 16: a rounded chevron.
    p.setPen(QPen(QColor(0xE8, 0xE8, 0xE8), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(3.5, 6);
    chevron.lineTo(8, 10.5);
    chevron.lineTo(12.5, 6);
    p.drawPath(chevron);
}

QIcon TwoScales(QSize size, QSizeF design, const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    icon.addPixmap(Render(size, 1.0, design, draw));
    icon.addPixmap(Render(size, 2.0, design, draw));
    return icon;
}

} // namespace

QPixmap Logo(QSize size, qreal devicePixelRatio) {
    return Render(size, devicePixelRatio, QSizeF(344, 105), DrawLogo);
}

QPixmap Cat(QSize size, qreal devicePixelRatio) {
    return Render(size, devicePixelRatio, QSizeF(320, 220), DrawCat);
}

QIcon Arrow() {
    return TwoScales(QSize(16, 16), QSizeF(16, 16), DrawArrow);
}

QIcon ProgramIcon() {
    return TwoScales(QSize(32, 32), QSizeF(32, 32), [](QPainter& p) {
        QLinearGradient back(0, 0, 32, 32);
        back.setColorAt(0, QColor(0x26, 0x2A, 0x26));
        back.setColorAt(1, QColor(0x08, 0x0A, 0x08));
        p.setPen(QPen(kDeepGreen, 1));
        p.setBrush(back);
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
        PageStack(p, QPointF(16, 16.5), 22);
    });
}

} // namespace padwright::gui::pictures
