#include "ntg/ui/main_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ntg {
namespace {

const QColor kLeaf(0x2e, 0x8b, 0x3a);
const QColor kLeafDark(0x1b, 0x5e, 0x20);
const QColor kPaper(0xfa, 0xfa, 0xf2);
const QColor kInk(0x30, 0x30, 0x40);
const QColor kRed(0xc6, 0x28, 0x28);

QPixmap Canvas(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A leaf pointing up-right inside `box`.
void Leaf(QPainter& p, const QRectF& box, const QColor& color)
{
    QPainterPath leaf;
    leaf.moveTo(box.bottomLeft());
    leaf.cubicTo(QPointF(box.left(), box.top() + box.height() * 0.3), QPointF(box.left() + box.width() * 0.5, box.top()),
                 box.topRight());
    leaf.cubicTo(QPointF(box.right(), box.top() + box.height() * 0.6),
                 QPointF(box.left() + box.width() * 0.6, box.bottom()), box.bottomLeft());
    p.setPen(QPen(color.darker(150), std::max(1.0, box.width() / 16)));
    p.setBrush(color);
    p.drawPath(leaf);
    p.drawLine(box.bottomLeft(), box.center());
}

void Envelope(QPainter& p, const QRectF& box)
{
    p.setPen(QPen(kInk, std::max(1.0, box.width() / 16)));
    p.setBrush(kPaper);
    p.drawRect(box);
    p.drawLine(box.topLeft(), box.center());
    p.drawLine(box.topRight(), box.center());
}

void Cross(QPainter& p, const QRectF& box, const QColor& color)
{
    p.setPen(QPen(color, std::max(2.0, box.width() / 6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void Tick(QPainter& p, const QRectF& box, const QColor& color)
{
    p.setPen(QPen(color, std::max(2.0, box.width() / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(box.left(), box.top() + box.height() * 0.55);
    tick.lineTo(box.left() + box.width() * 0.4, box.bottom());
    tick.lineTo(box.right(), box.top());
    p.drawPath(tick);
}

QPixmap Mode(int mode)
{
    QPixmap pixmap = Canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (mode) {
    case 0: // in-box: an envelope with a leaf
        Envelope(p, QRectF(2, 8, 28, 19));
        Leaf(p, QRectF(18, 2, 12, 12), kLeaf);
        break;
    case 1: // DelBox: an envelope crossed out
        Envelope(p, QRectF(2, 8, 28, 19));
        Cross(p, QRectF(10, 11, 12, 12), kRed);
        break;
    case 2: { // filters: a funnel
        QPainterPath funnel;
        funnel.moveTo(3, 5);
        funnel.lineTo(29, 5);
        funnel.lineTo(19, 17);
        funnel.lineTo(19, 28);
        funnel.lineTo(13, 25);
        funnel.lineTo(13, 17);
        funnel.closeSubpath();
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(0x4a, 0x90, 0xd9));
        p.drawPath(funnel);
        break;
    }
    case 3: // friends: two heads
    case 4: { // black list: one dark head crossed out
        const QColor face = mode == 3 ? QColor(0x4c, 0xaf, 0x50) : QColor(0x42, 0x42, 0x42);
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(face);
        p.drawEllipse(QRectF(10, 3, 12, 12));
        p.drawChord(QRectF(4, 16, 24, 24), 0, 180 * 16);
        if (mode == 3) {
            p.setBrush(face.lighter(130));
            p.drawEllipse(QRectF(20, 8, 9, 9));
        } else {
            Cross(p, QRectF(16, 16, 13, 13), kRed);
        }
        break;
    }
    default:
        break;
    }
    return pixmap;
}

QIcon ReceiveFrame(int frame)
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Envelope(p, QRectF(1, 5, 14, 10));
    // A letter dropping in, lower at each frame.
    p.setPen(QPen(kInk, 1));
    p.setBrush(kLeaf);
    p.drawRect(QRectF(5, -4 + frame * 1.6, 6, 5));
    return QIcon(pixmap);
}

QIcon ProcessFrame(int frame)
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A broom swinging from left to right.
    p.translate(8, 2);
    p.rotate(-36 + frame * 12);
    p.setPen(QPen(QColor(0x8d, 0x6e, 0x63), 1.6));
    p.drawLine(QPointF(0, 0), QPointF(0, 9));
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xff, 0xc1, 0x07));
    QPolygonF bristles({QPointF(-1.5, 9), QPointF(1.5, 9), QPointF(4, 13), QPointF(-4, 13)});
    p.drawPolygon(bristles);
    return QIcon(pixmap);
}

QPixmap ActionPicture(int index)
{
    QPixmap pixmap = Canvas(24);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: // receive: envelope and a down arrow
        Envelope(p, QRectF(2, 9, 20, 13));
        p.setPen(QPen(kLeafDark, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 1), QPointF(12, 8));
        p.drawLine(QPointF(8, 5), QPointF(12, 9));
        p.drawLine(QPointF(16, 5), QPointF(12, 9));
        break;
    case 1: // process: envelope crossed out
        Envelope(p, QRectF(2, 6, 20, 13));
        Cross(p, QRectF(14, 12, 9, 9), kRed);
        break;
    case 2: { // settings: a cog
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(0x90, 0xa4, 0xae));
        p.translate(12, 12);
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-2, -11, 4, 5));
            p.rotate(45);
        }
        p.drawEllipse(QRectF(-7, -7, 14, 14));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(-3, -3, 6, 6));
        break;
    }
    case 3: // the product pages: a leaf and a globe
    case 4:
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(index == 3 ? QColor(0x81, 0xd4, 0xfa) : QColor(0xff, 0xcc, 0x80));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        Leaf(p, QRectF(7, 6, 11, 11), kLeaf);
        break;
    case 5: // process and run: envelope crossed out with a run arrow
        Envelope(p, QRectF(1, 4, 16, 11));
        Cross(p, QRectF(4, 6, 7, 7), kRed);
        p.setPen(QPen(kInk, 1));
        p.setBrush(kLeaf);
        p.drawPolygon(QPolygonF({QPointF(12, 13), QPointF(23, 18), QPointF(12, 23)}));
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon ModeIcon(int mode)
{
    return QIcon(Mode(mode));
}

QList<QIcon> ReceiveFrames()
{
    QList<QIcon> frames;
    for (int i = 0; i < 6; ++i)
        frames.append(ReceiveFrame(i));
    return frames;
}

QList<QIcon> ProcessFrames()
{
    QList<QIcon> frames;
    for (int i = 0; i < 7; ++i)
        frames.append(ProcessFrame(i));
    return frames;
}

QIcon IdleTrayIcon()
{
    QPixmap pixmap = Canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Leaf(p, QRectF(3, 3, 26, 26), kLeaf);
    return QIcon(pixmap);
}

const ui::ImageList& ActionImages()
{
    static const ui::ImageList images = [] {
        ui::ImageList list;
        for (int i = 0; i < 6; ++i)
            list.append(QIcon(ActionPicture(i)));
        return list;
    }();
    return images;
}

QPixmap TaskPicture(int index)
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0)
        Tick(p, QRectF(2, 3, 12, 10), kLeafDark);
    else
        Cross(p, QRectF(3, 3, 10, 10), kRed);
    return pixmap;
}

QPixmap MakerLogo()
{
    QPixmap pixmap(120, 120);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xcf, 0xd8, 0xdc), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 10, 100, 100));
    QFont font = p.font();
    font.setPixelSize(44);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(10, 10, 100, 100), Qt::AlignCenter, QStringLiteral("Q"));
    return pixmap;
}

QPixmap ProductLogo()
{
    QPixmap pixmap(260, 70);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Leaf(p, QRectF(6, 8, 54, 54), kLeaf);
    QFont font = p.font();
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kLeafDark);
    p.drawText(QRectF(70, 0, 190, 70), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Nettlegard"));
    return pixmap;
}

} // namespace ntg
