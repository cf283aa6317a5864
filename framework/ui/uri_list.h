// The file paths of a text/uri-list (what a drag source offers for dropped files).
#pragma once

#include <string>
#include <vector>

namespace tessel {

// file:// URIs with an empty or "localhost" host, percent-decoded to UTF-8 paths; lines
// of comments, other schemes, other hosts, bad escapes and escaped zero bytes are
// skipped. Lines end with CR LF or LF.
std::vector<std::string> paths_of_uri_list(const std::string& list);

}  // namespace tessel
