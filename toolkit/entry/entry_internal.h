// Inside the data-entry unit: the one clipped path to the screen's cells.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace toolkit::entry::internal {

constexpr int kScreenCells = platform::console::kColumns * platform::console::kRows;

// A position of the current convention as an offset along the screen
// (row * 80 + column, both from 0), the text window's corner added. It may
// lie outside the screen; the writers below skip such cells.
int Linear(int p1, int p2);
// An absolute 1-based (row, column) as such an offset.
int AbsoluteLinear(int row, int column);
bool OnScreen(int offset);
void PutAt(int offset, platform::console::Cell cell);
platform::console::Cell GetAt(int offset);
void WriteLinear(int offset, std::string_view text, std::uint8_t attr);
// The cursor at an offset, kept on the screen.
void CursorAt(int offset);

}  // namespace toolkit::entry::internal
