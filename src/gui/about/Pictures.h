#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The About box's pictures, drawn at run time so they are sharp at any scaling: each is
// rendered for a logical size at the screen's device pixel ratio.
namespace padwright::gui::pictures {

// The product's logo for a black background: a stack of pages and the product name.
QPixmap Logo(QSize size, qreal devicePixelRatio);
// The hidden picture: a black cat with green eyes, sitting on a stack of paper.
QPixmap Cat(QSize size, qreal devicePixelRatio);
// A small arrow pointing down, for a button that drops a menu; at 1x and 2x.
QIcon Arrow();
// The program's icon, where the application has none of its own; at 1x and 2x.
QIcon ProgramIcon();

} // namespace padwright::gui::pictures
