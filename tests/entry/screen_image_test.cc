// Screen images decoded into the console's cells.
#include "toolkit/entry/screen_image.h"

#include <random>
#include <string>
#include <vector>

#include "tests/entry/entry_fixture.h"

namespace entry_test {
namespace {

namespace images = toolkit::images;

using Bytes = std::vector<std::uint8_t>;

// Twelve bytes, with the rectangle's corners at offsets 2 to 5, counted from 1. Rows come before
// columns here, while GetCell and PutCell take x first. Each corner is cut to one byte, so values
// above 255 would wrap.
Bytes Header(int y1, int x1, int y2, int x2) {
  return {0, 0, static_cast<std::uint8_t>(y1), static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y2),
          static_cast<std::uint8_t>(x2), 0, 0, 0x29, 0, 0, 0};
}

class ScreenImages : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // A screen full of dots in a colour no image uses.
    for (int y = 1; y <= console::kRows; ++y)
      for (int x = 1; x <= console::kColumns; ++x) console::PutCell(x, y, {'.', 0x5A});
  }
  // Compares character and attribute, so a row that was blanked or only recoloured counts as
  // touched.
  static bool Untouched(int y) {
    for (int x = 1; x <= console::kColumns; ++x) {
      if (!(console::GetCell(x, y) == console::Cell{'.', 0x5A})) return false;
    }
    return true;
  }
};

TEST_F(ScreenImages, TheBrowseCommandBoxIsDrawnAtRowsNineToFourteenAndNowhereElse) {
  const auto box = images::BrowseCommandBox();
  ASSERT_EQ(box[0], 0x53);
  ASSERT_EQ(box[1], 0x03);
  images::ShowScreen(box);
  auto row = [](int y) {
    std::string chars, attrs;
    for (int x = 1; x <= 80; ++x) {
      chars.push_back(static_cast<char>(console::GetCell(x, y).ch));
      attrs.push_back(static_cast<char>(console::GetCell(x, y).attr));
    }
    return std::pair(chars, attrs);
  };
  const std::string edge31(31, '\xCD');
  // The row adds up to 80 cells: 1 corner + 31 + 16 for the title with its spaces + 31 + 1 corner.
  EXPECT_EQ(row(9).first, "\xC9" + edge31 + " BROWSE Command " + edge31 + "\xBB");
  EXPECT_EQ(row(9).second, std::string(80, '\x07'));
  for (int y = 10; y <= 13; ++y) {
    EXPECT_EQ(row(y).first, std::string(80, ' ')) << y;
    EXPECT_EQ(row(y).second, std::string(80, '\x70')) << y;
  }
  EXPECT_EQ(row(14).first, "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(row(14).second, std::string(80, '\x07'));
  // Rows 8 and 15 border the box, and 1 and 25 are the screen's edges. Row 1 keeping its dots also
  // shows that the blanking of a full-screen image does not happen here.
  for (int y : {1, 8, 15, 25}) EXPECT_TRUE(Untouched(y)) << y;
}

TEST_F(ScreenImages, AFullScreenImageIsDrawnUnderTheFirstRowWhichIsBlanked) {
  Bytes image = Header(1, 1, 24, 80);
  // A run is four bytes: count, 0xFF, character, attribute. Eight runs of 240 fill 24 rows of 80,
  // which land on rows 2 to 25.
  for (int i = 0; i < 1920 / 240; ++i) image.insert(image.end(), {240, 0xFF, 'F', 0x1E});
  images::ShowScreen(image);
  EXPECT_EQ(console::RowText(1), std::string(80, ' '));
  EXPECT_EQ(console::GetCell(1, 1).attr, 0x07);
  EXPECT_EQ(console::RowText(2), std::string(80, 'F'));
  EXPECT_EQ(console::RowText(25), std::string(80, 'F'));

  images::image_settings.ImageOffsetRow = false;
  // Seven runs remain, 1680 cells or 21 rows, so the image ends well above row 25. That row still
  // held F from the first drawing, so finding it blank proves that it was cleared.
  image[images::kImageHeaderSize] = 0;  // the first run now holds no cells
  images::ShowScreen(image);
  EXPECT_EQ(console::RowText(25), std::string(80, ' ')) << "row 25 is the free one now";
}

TEST_F(ScreenImages, AChosenCornerHoldsForOneImageOnly) {
  Bytes image = Header(5, 5, 5, 7);
  image.insert(image.end(), {'a', 0x1E, 'b', 0x1E, 'c', 0x1E});
  images::image_settings.ImageTopRow = 3;
  images::image_settings.ImageLeftColumn = 10;
  images::ShowScreen(image);
  EXPECT_EQ(console::RowText(3).substr(9, 3), "abc");
  EXPECT_TRUE(Untouched(5));
  // The first drawing used up the chosen corner and put 255, meaning none chosen, back in the
  // setting. The same image now goes to its header's row 5, column 5.
  images::ShowScreen(image);
  EXPECT_EQ(console::RowText(5).substr(4, 3), "abc");
  EXPECT_EQ(images::image_settings.ImageTopRow, 255);
}

TEST_F(ScreenImages, MonochromeAttributesAndEmptyUnits) {
  EXPECT_EQ(images::ToMonoAttr(0x1E), 0x0F);
  EXPECT_EQ(images::ToMonoAttr(0x71), 0x70);
  EXPECT_EQ(images::ToMonoAttr(0x9C), 0x0F);
  Bytes image = Header(2, 1, 2, 3);
  // An empty block and an empty run, then a block of two and one cell.
  image.insert(image.end(), {0, 0x00, 0, 0xFF, 'r', 0x1E, 2, 0x00, 'x', 0x71, 'y', 0x1E, 'z', 0x4F});
  images::image_settings.MonoImages = true;
  images::ShowScreen(image);
  // The second byte tells the units apart: 0x00 starts a block of character and attribute pairs,
  // 0xFF a run, and anything else is the attribute of a single cell. The empty run must still
  // consume its 'r' and 0x1E, or an r would appear before xyz. The dot in column 4 shows that
  // nothing extra was drawn.
  EXPECT_EQ(console::RowText(2).substr(0, 4), "xyz.");
  EXPECT_EQ(console::GetCell(1, 2).attr, 0x70);
  EXPECT_EQ(console::GetCell(2, 2).attr, 0x0F);
  EXPECT_EQ(console::GetCell(3, 2).attr, 0x0F);
}

TEST_F(ScreenImages, DamagedImagesStopAtTheirEndAndStayOnTheScreen) {
  // A header that claims a full screen, with units for 3 cells only.
  Bytes short_image = Header(1, 1, 24, 80);
  // The lone 9 at the end is half a unit and must draw nothing, so the fourth cell keeps its dot.
  short_image.insert(short_image.end(), {3, 0xFF, 's', 0x07, 9});
  images::ShowScreen(short_image);
  EXPECT_EQ(console::RowText(2).substr(0, 4), "sss.");
  // Rectangles partly or wholly off the screen, runs past the row's end.
  for (const Bytes& h : {Header(24, 78, 27, 90), Header(0, 0, 1, 1), Header(200, 200, 255, 255)}) {
    Bytes image = h;
    image.insert(image.end(), {255, 0xFF, 'o', 0x07, 255, 0xFF, 'o', 0x07});
    images::ShowScreen(image);
  }
  // Only the first rectangle reaches here: columns 78 to 90 are clipped to 78 to 80, and rows 24
  // to 27 to 24 and 25.
  EXPECT_EQ(console::RowText(24).substr(77), "ooo");
  EXPECT_EQ(console::RowText(25).substr(77), "ooo");
  images::ShowScreen(Bytes{1, 2, 3});  // shorter than a header: nothing
  // Random images, under the sanitizers: rows outside the rectangle keep
  // their cells.
  std::mt19937 rng(10);
  for (int n = 0; n < 300; ++n) {
    // Puts the dots back for each image, so that a changed row can only come from this round.
    // TearDown below pairs with it.
    SetUp();
    // At most four rows high, so no image here is the full screen that shifts down a row. Tops of
    // 26 to 30 lie wholly below the screen, and the right column may be less than the left.
    const int y1 = 1 + static_cast<int>(rng() % 30), rows = static_cast<int>(rng() % 4);
    Bytes image = Header(y1, 1 + static_cast<int>(rng() % 90), y1 + rows, 1 + static_cast<int>(rng() % 90));
    const std::size_t size = rng() % 64;
    for (std::size_t i = 0; i < size; ++i) image.push_back(static_cast<std::uint8_t>(rng()));
    images::ShowScreen(image);
    for (int y = 1; y <= console::kRows; ++y) {
      if (y < y1 || y > y1 + rows) {
        EXPECT_TRUE(Untouched(y)) << n << " row " << y;
      }
    }
    TearDown();
  }
}

}  // namespace
}  // namespace entry_test
