#include "about/DropMatrix.h"

#include <random>

namespace padwright::gui {

DropMatrix::DropMatrix(Random random) : m_random(std::move(random)) {
    if (!m_random) {
        m_random = [engine = std::mt19937(std::random_device{}())](int range) mutable {
            if (range <= 0)
                return 0;
            return std::uniform_int_distribution<int>(0, range - 1)(engine);
        };
    }
}

void DropMatrix::start(int bitmapWidth, int bitmapHeight) {
    m_frame = 0;
    m_bitmapWidth = bitmapWidth;
    m_bitmapHeight = bitmapHeight;
    layout();
}

void DropMatrix::layout() {
    m_matrixWidth = m_bitmapWidth / charWidth;
    m_matrixHeight = m_bitmapHeight / charHeight;
    resetDrops();
}

void DropMatrix::resetDrops() {
    m_dropCount = 0;
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        addDrop();
}

void DropMatrix::addDrop() {
    if (m_dropCount >= kMaxDrops || m_matrixWidth <= 0)
        return;
    MatrixDrop& d = m_drops[std::size_t(m_dropCount)];
    d.Column = m_dropCount % m_matrixWidth;
    d.Row = m_random(m_matrixHeight);
    d.Speed = 1 + m_random(3);
    d.Brightness = m_random(100);
    ++m_dropCount;
}

QChar DropMatrix::randomChar() const {
    if (m_charset.isEmpty())
        return QLatin1Char(' ');
    return m_charset.at(m_random(int(m_charset.size())));
}

void DropMatrix::step(MatrixCanvas& canvas) {
    for (int i = 0; i < m_dropCount; ++i) {
        MatrixDrop& d = m_drops[std::size_t(i)];
        drawDropChar(canvas, d, randomChar());
        // A waiting head stays on its row and flickers through the characters.
        if (m_frame % d.Speed != 0)
            continue;
        ++d.Row;
        if (d.Row > m_matrixHeight + 1) {
            d.Row = 0;
            d.Speed = 1 + m_random(3);
            d.Brightness = m_random(100);
        }
    }
    ++m_frame;
}

void DropMatrix::drawDropChar(MatrixCanvas& canvas, const MatrixDrop& drop, QChar ch) const {
    const int x = drop.Column * charWidth;
    // The tail is erased 40 rows above the head, counted around a column of matrixHeight + 1 rows.
    int e = drop.Row - kTrailRows;
    while (e < 0)
        e += m_matrixHeight + 1;
    canvas.fillBlack(x, e * charHeight, charWidth, charHeight);
    if (drop.Row > 0)
        canvas.drawChar(x, (drop.Row - 1) * charHeight, ch, trailColour(drop.Brightness));
    canvas.drawChar(x, drop.Row * charHeight, ch, headColour(drop.Brightness));
}

MatrixColour DropMatrix::headColour(int brightness) {
    const int b = brightness * 255 / 100;
    return {b * 150 / 255, b, b * 100 / 255};
}

MatrixColour DropMatrix::trailColour(int brightness) {
    const int t = brightness * 255 / 100 / 3;
    return {t * 150 / 255, t, t * 100 / 255};
}

} // namespace padwright::gui
