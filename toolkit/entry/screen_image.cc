// The screen-image decoder.
#include "toolkit/entry/screen_image.h"

#include <array>
#include <vector>

#include "toolkit/entry/entry_internal.h"

namespace toolkit::images {

namespace console = platform::console;
using toolkit::entry::internal::kScreenCells;
using toolkit::entry::internal::PutAt;

// Decodes run-length coded images into cells and places them on the screen. ShowScreen reads the
// header, then has DecodeRow pull units from a single UnitReader, whose position carries over from
// row to row, and hands the finished cells to CopyCells. The shared settings steer placement and
// monochrome conversion, and must be set before the call because ShowScreen clears the requested
// position. The command box is built in the same format.
ImageSettings image_settings;

namespace {

constexpr std::size_t kTop = 2, kLeft = 3, kBottom = 4, kRight = 5;
constexpr int kFullScreenCells = 1920;
constexpr std::uint8_t kRun = 0xFF, kBlock = 0x00;

// Reads the units of an image one after the other, never past its end.
class UnitReader {
 public:
  explicit UnitReader(std::span<const std::uint8_t> image) : image_(image), at_(kImageHeaderSize) {}
  bool Next(std::uint8_t* a, std::uint8_t* b) {
    // Units are taken whole, so an odd byte left at the end is ignored.
    if (at_ + 2 > image_.size()) return false;
    *a = image_[at_];
    *b = image_[at_ + 1];
    at_ += 2;
    return true;
  }

 private:
  std::span<const std::uint8_t> image_;
  std::size_t at_;
};

console::Cell MakeCell(std::uint8_t ch, std::uint8_t attr) {
  return {ch, image_settings.MonoImages ? ToMonoAttr(attr) : attr};
}

// Decodes units into `cells` until `count` cells are there or the units
// run out; a run or block is taken whole (the caller places what is
// beyond a row's end as the screen has it).
void DecodeRow(UnitReader& units, int count, std::vector<console::Cell>* cells) {
  cells->clear();
  std::uint8_t a = 0, b = 0;
  while (static_cast<int>(cells->size()) < count && units.Next(&a, &b)) {
    // Since FFh and 00h in the second byte are markers, a cell with either attribute has to be
    // stored inside a run or a block, where units are taken as plain cells.
    if (b == kRun) {
      std::uint8_t ch = 0, attr = 0;
      if (!units.Next(&ch, &attr)) return;
      cells->insert(cells->end(), a, MakeCell(ch, attr));
    } else if (b == kBlock) {
      for (int i = 0; i < a; ++i) {
        std::uint8_t ch = 0, attr = 0;
        if (!units.Next(&ch, &attr)) return;
        cells->push_back(MakeCell(ch, attr));
      }
    } else {
      cells->push_back(MakeCell(a, b));
    }
  }
}

}  // namespace

void InitScreenImages() { image_settings = ImageSettings{}; }

std::uint8_t ToMonoAttr(std::uint8_t attr) {
  // Bit 7 is ignored in this test, so F0h also gives 70h. Otherwise the background is dropped and
  // the foreground forced to 7 or 15: 12h becomes 07h and 1Eh becomes 0Fh.
  if ((attr & 0x70) == 0x70) return 0x70;
  return static_cast<std::uint8_t>((attr | 0x07) & 0x0F);
}

void CopyCells(std::span<const console::Cell> source, int offset) {
  for (std::size_t i = 0; i < source.size() && i < static_cast<std::size_t>(kScreenCells); ++i) {
    PutAt(offset + static_cast<int>(i), source[i]);
  }
}

void ShowScreen(std::span<const std::uint8_t> image) {
  // The copy is taken before the reset, and the reset comes before the header checks, so even a
  // rejected image uses up the requested position.
  const ImageSettings asked = image_settings;
  image_settings.ImageTopRow = 255;
  image_settings.ImageLeftColumn = 255;
  if (image.size() < kImageHeaderSize) return;
  const int y1 = image[kTop], x1 = image[kLeft], y2 = image[kBottom], x2 = image[kRight];
  // Both corners are included: rows 9 to 14 make 6 rows.
  const int rows = y2 - y1 + 1, columns = x2 - x1 + 1;
  if (rows <= 0 || columns <= 0) return;
  UnitReader units(image);
  std::vector<console::Cell> cells;
  if (rows * columns == kFullScreenCells) {
    const int first_row = asked.ImageOffsetRow ? 2 : 1;
    DecodeRow(units, kFullScreenCells, &cells);
    // A last run or block may overshoot the count, and without this cut it would spill into the
    // row left free.
    cells.resize(std::min<std::size_t>(cells.size(), kFullScreenCells));
    CopyCells(cells, (first_row - 1) * console::kColumns);
    const int free_row = asked.ImageOffsetRow ? 1 : console::kRows;
    const std::vector<console::Cell> blanks(console::kColumns, console::Cell{' ', 0x07});
    CopyCells(blanks, (free_row - 1) * console::kColumns);
    return;
  }
  int top = asked.ImageTopRow != 255 ? asked.ImageTopRow : y1;
  const int left = asked.ImageLeftColumn != 255 ? asked.ImageLeftColumn : x1;
  // This applies to a requested top row as well as the image's own: row 9 is drawn in row 8 when
  // the offset is off.
  if (!asked.ImageOffsetRow) --top;
  for (int r = 0; r < rows; ++r) {
    DecodeRow(units, columns, &cells);
    if (cells.empty()) return;
    const int row = top + r;
    // Skipping happens after decoding, so the reader stays in step and the following rows still
    // get their own units.
    if (row < 1 || row > console::kRows) continue;
    // Cells past the screen's right edge are dropped, not wrapped.
    const int room = console::kColumns - (left - 1);
    // With left at 80 there is room for one cell; at 81 there is none.
    if (left < 1 || room <= 0) continue;
    cells.resize(std::min<std::size_t>(cells.size(), static_cast<std::size_t>(room)));
    CopyCells(cells, (row - 1) * console::kColumns + (left - 1));
  }
}

namespace {

std::vector<std::uint8_t> MakeBrowseCommandBox() {
  std::vector<std::uint8_t> b = {0x53, 0x03, 9, 1, 14, 80, 0, 0, 0x29, 0, 0, 0};
  // Byte by byte: inserting a braced list makes GCC 12 at -O3 warn about a
  // copy out of bounds that cannot happen.
  auto single = [&b](std::uint8_t ch, std::uint8_t attr) {
    b.push_back(ch);
    b.push_back(attr);
  };
  auto run = [&b](std::uint8_t n, std::uint8_t ch, std::uint8_t attr) {
    for (std::uint8_t byte : {n, kRun, ch, attr}) b.push_back(byte);
  };
  single(0xC9, 0x07);
  run(31, 0xCD, 0x07);
  // The title is 16 characters, so the top edge is 1 + 31 + 16 + 31 + 1 = 80 cells. Each row must
  // fill the header's 80 columns exactly, or the decoder would start later rows at the wrong unit.
  const std::string_view title = " BROWSE Command ";
  b.push_back(static_cast<std::uint8_t>(title.size()));
  b.push_back(kBlock);
  for (char c : title) single(static_cast<std::uint8_t>(c), 0x07);
  run(31, 0xCD, 0x07);
  single(0xBB, 0x07);
  for (int r = 0; r < 4; ++r) {
    run(79, ' ', 0x70);
    single(' ', 0x70);
  }
  single(0xC8, 0x07);
  run(78, 0xCD, 0x07);
  single(0xBC, 0x07);
  return b;
}

}  // namespace

std::span<const std::uint8_t> BrowseCommandBox() {
  // Built on the first call and kept for the rest of the program, so the returned span stays
  // valid.
  static const std::vector<std::uint8_t> box = MakeBrowseCommandBox();
  return box;
}

}  // namespace toolkit::images
