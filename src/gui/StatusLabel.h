#pragma once

#include <QLabel>

namespace padwright::gui {

// A one-line label that never asks its window for room: a text wider than the label is shown cut
// short with an ellipsis, and the whole text is its tooltip. text() is always the whole text.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // Hides QLabel's: the tooltip follows the text.
    void setText(const QString& text);
    // The text as it is painted now: the whole text, or its start and an ellipsis.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace padwright::gui
