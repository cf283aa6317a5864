// Builds the opening classification tree from a PGN file of named openings: every game
// carries "ECO" and "Opening" tags and the moves of its opening.
#pragma once

namespace orvane {

struct eco_tree;

// The data file's name in the virtual file system.
constexpr const char* eco_file_name = "eco_codes/eco_codes.pgn";

// Replaces the tree with one built from the named file, read through the virtual file
// system. A file that cannot be read leaves the tree without a root (false); games that
// do not parse are skipped.
bool load_eco_tree(eco_tree& tree, const char* name = eco_file_name);

}  // namespace orvane
