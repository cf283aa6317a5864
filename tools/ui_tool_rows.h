// The rows of the tool windows (analyse game, book builder, EPD runner): horizontal
// layouts of one fixed height, their controls 4 px apart.
#pragma once

#include "framework/ui/layout.h"

namespace orvane {

constexpr int32_t tool_row_height = 20;

// A new row at the end of column.
tessel::layout& add_tool_row(tessel::layout& column);

}  // namespace orvane
