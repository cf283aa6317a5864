// The folder list a UCI path names, made fit for the probing library.
#pragma once
#include <string>

// Counts the WDL files of one folder and checks every table file in it: false, with
// the damaged file's name, when one is shorter than its header says. A folder that
// cannot be read counts as whole and empty.
using tb_folder_scan = bool (*)(const std::string& folder, int* wdl_files, std::string* damaged);

// The library reads past its copy of a list that holds empty folder names (":", "a:",
// "::"): the list it gets holds only the non-empty folders of `path`, joined by
// `list_separator`, and none holding a damaged table (each such folder is reported as
// an "info string"). *wdl_files gets the WDL files of the folders kept.
std::string tb_usable_folders(const char* path, char list_separator, char dir_separator, tb_folder_scan scan,
                              int* wdl_files);
