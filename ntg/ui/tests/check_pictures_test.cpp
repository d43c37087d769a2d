#include "ntg/ui/check_pictures.h"

#include <QImage>
#include <gtest/gtest.h>

namespace ntg {
namespace {

struct CornerCase {
    int left, top, right, bottom;
    QPoint corner;
};

TEST(CheckPictures, CornerCentresWithHalvesRoundedTowardZero) {
    const CornerCase cases[] = {
        {0, 0, 20, 18, {5, 4}},      // even sizes
        {0, 0, 21, 17, {5, 3}},      // odd sizes: 21/2 = 10, 17/2 = 8
        {100, 40, 131, 59, {110, 44}},
        {0, 0, 6, 6, {-2, -2}},      // a cell smaller than the picture
        {5, 5, 5, 5, {0, 0}},        // an empty cell
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredPictureCorner(c.left, c.top, c.right, c.bottom), c.corner)
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(CenteredPictureCorner(QRect(0, 0, 21, 17)), QPoint(5, 3));
}

TEST(CheckPictures, TickedAndEmptyDifferOnlyInsideTheBox) {
    const QImage ticked = DrawCheckPicture(CheckPicture::Ticked).toImage();
    const QImage empty = DrawCheckPicture(CheckPicture::Empty).toImage();
    ASSERT_EQ(ticked.size(), QSize(10, 10));
    ASSERT_EQ(empty.size(), QSize(10, 10));
    int inkInside = 0;
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x) {
            EXPECT_EQ(empty.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
            if (ticked.pixelColor(x, y) != QColor(Qt::white)) ++inkInside;
        }
    EXPECT_GT(inkInside, 6);
    for (int i = 0; i < 10; ++i) {  // both share the outline
        EXPECT_EQ(ticked.pixelColor(i, 0), empty.pixelColor(i, 0));
        EXPECT_NE(empty.pixelColor(i, 9), QColor(Qt::white));
    }
}

}  // namespace
}  // namespace ntg
