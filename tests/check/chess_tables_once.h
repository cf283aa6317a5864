// The chess tables for the orvane-check commands that need them, built at first use.
#pragma once

#include "chess/tables.h"

inline void init_tables_once()
{
    orvane::prepare_chess_tables();
}
