// The chess tables for the orvane-check commands that need them, built at first use.
#pragma once

#include "chess/tables.h"

inline void init_tables_once()
{
    static const bool built = (orvane::init_chess_tables(), true);
    (void)built;
}
