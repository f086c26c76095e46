// The screen-image unit: prepared text screens, stored in the program as
// run-length coded images, put straight into the console's cells.
//
// An image, as bytes:
//
//   Offset  Size  Content
//   0       2     not read
//   2       1     top row y1 (1-based)
//   3       1     left column x1 (1-based)
//   4       1     bottom row y2
//   5       1     right column x2
//   6       1     border colour (0..15), for full-screen images
//   7       1     not read
//   8       1     mode-control byte: 29h (blinking) or 09h (bright backgrounds)
//   9       3     not read
//   12      ...   the cells, as 2-byte units A, B:
//                   B = FFh: a run, the next unit (character, attribute) A times;
//                   B = 00h: a literal block, the next A units are cells;
//                   otherwise one cell, character A with attribute B.
//
// The image covers (y2 - y1 + 1) * (x2 - x1 + 1) cells, row by row. An
// image of 1920 cells is a full screen of 80 x 24 drawn from row 2 (row 1
// with ImageOffsetRow off) as one run of cells, and the row it leaves free
// is blanked; any other image is a rectangle whose rows each start afresh at
// its left column. A console has no border, adapter ports or multitasker's
// buffer: the border colour and the mode-control byte change nothing on the
// screen.
//
// Images are read as hostile: no byte past the image's end is read, a cell
// that would fall outside the screen is not written, and an image whose
// header claims more cells than its units hold stops where they end.
#pragma once

#include <cstdint>
#include <span>

#include "platform/console.h"

namespace toolkit::images {

struct ImageSettings {
  bool CheckSnow = true;           // kept for programs that set it; a console never snows
  bool ImageOffsetRow = true;      // images drawn one row lower (under a top line)
  bool MonoImages = false;         // attributes through ToMonoAttr
  std::uint8_t ImageTopRow = 255;  // 255: not set; else the next rectangle's top row
  std::uint8_t ImageLeftColumn = 255;  // 255: not set; else its left column
};

extern ImageSettings image_settings;

constexpr std::size_t kImageHeaderSize = 12;

// Start-up: the settings above.
void InitScreenImages();

// Draws an image. ImageTopRow and ImageLeftColumn apply to this image only
// (a value left at 255 takes the image's own row or column) and are 255
// again afterwards.
void ShowScreen(std::span<const std::uint8_t> image);

// White or bright white on black; a light-grey background gives 70h.
std::uint8_t ToMonoAttr(std::uint8_t attr);

// Copies cells to consecutive screen offsets (row * 80 + column, from 0);
// cells outside the screen are skipped.
void CopyCells(std::span<const platform::console::Cell> source, int offset);

// The BROWSE command box, rows 9 to 14 across the screen: a double-line
// frame with the title " BROWSE Command " in its top edge and four rows of
// blanks in black on light grey.
std::span<const std::uint8_t> BrowseCommandBox();

}  // namespace toolkit::images
