/*
 * Appends a horizontal row of fixed height tool_row_height, with its controls 4 px apart, to a
 * column and returns it so the caller can fill it.
 */
#include "tools/ui_tool_rows.h"

namespace orvane {

using namespace tessel;

layout& add_tool_row(layout& column)
{
    layout_params p;
    p.spacing = 4;
    strong_ref<layout> row = layout::horizontal(p);
    column.add(row.get(), size_px(tool_row_height));
    return *row;
}

}  // namespace orvane
