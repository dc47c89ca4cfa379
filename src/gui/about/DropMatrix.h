#pragma once

#include <QString>
#include <array>
#include <functional>

// The falling characters of the About box: columns of character cells in which drops fall,
// each drawing a bright head and a dim cell behind it, and erasing the cell 40 rows above
// its head. The model knows nothing of windows; it draws through a MatrixCanvas.
namespace padwright::gui {

struct MatrixDrop {
    int Column = 0;     // 0 to matrixWidth - 1, fixed for the drop's life
    int Row = 0;        // row of the head, 0 to matrixHeight + 1
    int Speed = 1;      // 1 to 3: the head moves one row every Speed frames
    int Brightness = 0; // 0 to 99, percent
};

struct MatrixColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const MatrixColour&) const = default;
};

// Where the drops draw, in pixels. Characters are drawn on an opaque black cell.
class MatrixCanvas {
public:
    virtual ~MatrixCanvas() = default;
    virtual void fillBlack(int x, int y, int width, int height) = 0;
    virtual void drawChar(int x, int y, QChar ch, MatrixColour colour) = 0;
};

class DropMatrix {
public:
    static constexpr int kMaxDrops = 5000;
    static constexpr int kTrailRows = 40;
    static constexpr int charWidth = 8;
    static constexpr int charHeight = 12;

    // A uniform random integer from 0 to range - 1 (0 when range is 0 or less).
    using Random = std::function<int(int range)>;

    explicit DropMatrix(Random random = {});

    void setCharset(const QString& charset) { m_charset = charset; }
    const QString& charset() const { return m_charset; }

    // Starts over for a surface of the given size: frame 0, then layout().
    void start(int bitmapWidth, int bitmapHeight);
    // Columns and rows of the size given to start(), and two fresh drops per column.
    void layout();
    void resetDrops();
    void addDrop();
    // One frame: every drop draws, the due ones move down a row.
    void step(MatrixCanvas& canvas);
    // Erases the drop's tail cell, then draws ch in the trail colour one row above the
    // head (unless the head is on row 0) and in the head colour on the head's row.
    void drawDropChar(MatrixCanvas& canvas, const MatrixDrop& drop, QChar ch) const;

    static MatrixColour headColour(int brightness);
    static MatrixColour trailColour(int brightness);

    int matrixWidth() const { return m_matrixWidth; }
    int matrixHeight() const { return m_matrixHeight; }
    int dropCount() const { return m_dropCount; }
    int frame() const { return m_frame; }
    MatrixDrop& drop(int index) { return m_drops.at(std::size_t(index)); }
    const MatrixDrop& drop(int index) const { return m_drops.at(std::size_t(index)); }

private:
    Random m_random;
    QString m_charset;
    std::array<MatrixDrop, kMaxDrops> m_drops{};
    int m_dropCount = 0;
    int m_frame = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;

    QChar randomChar() const;
};

} // namespace padwright::gui
