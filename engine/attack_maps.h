// Attack bitboards per colour and piece kind for the console's "atk" and "space".
#pragma once

struct search_state;

enum { MAP_PAWN, MAP_KNIGHT, MAP_BISHOP, MAP_ROOK, MAP_QUEEN, MAP_KING, MAP_ALL };

void compute_attack_maps(search_state* state);
