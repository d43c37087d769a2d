// The two 10 x 10 check-box pictures the in-box, DelBox and filter pages draw in their grids
// (0: ticked, 1: empty), and where a picture of that size sits centred in a cell.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>

namespace ntg {

inline constexpr int kCheckPictureSize = 10;

enum class CheckPicture { Ticked = 0, Empty = 1 };

// A white 10 x 10 picture with a box outline; the ticked one carries a check mark.
QPixmap DrawCheckPicture(CheckPicture which);

// Top left corner of a 10 x 10 picture centred in the cell spanning [left, right) x [top, bottom):
// (left + (right - left) / 2 - 5, top + (bottom - top) / 2 - 5), the halves rounded toward zero.
QPoint CenteredPictureCorner(int left, int top, int right, int bottom);
QPoint CenteredPictureCorner(const QRect& cell);

}  // namespace ntg
