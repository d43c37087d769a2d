#include "ntg/ui/check_pictures.h"

#include <QPainter>

namespace ntg {

QPixmap DrawCheckPicture(CheckPicture which) {
    QPixmap picture(kCheckPictureSize, kCheckPictureSize);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, kCheckPictureSize - 1, kCheckPictureSize - 1);
    if (which == CheckPicture::Ticked) {
        // A two-stroke tick, drawn pixel-exact so the picture is the same on every style and scale.
        painter.setPen(QPen(Qt::black, 1));
        const QPoint tick[] = {{2, 4}, {4, 6}, {7, 2}};
        painter.drawPolyline(tick, 3);
        const QPoint thick[] = {{2, 5}, {4, 7}, {7, 3}};
        painter.drawPolyline(thick, 3);
    }
    return picture;
}

QPoint CenteredPictureCorner(int left, int top, int right, int bottom) {
    // Integer division in C++ rounds toward zero, as the halves must.
    const int half = kCheckPictureSize / 2;
    return {left + (right - left) / 2 - half, top + (bottom - top) / 2 - half};
}

QPoint CenteredPictureCorner(const QRect& cell) {
    // QRect's right() and bottom() are inclusive; the cell's edges are one past them.
    return CenteredPictureCorner(cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height());
}

}  // namespace ntg
