// Start-up and shutdown of the framework core, and of the drawing layer above it.
// Both are reference counted: only the first take does the work and only the last
// release undoes it, so callers may nest them in any order (the program's entry, the
// application base, the audio layer each take the core). The work runs on the thread
// that takes the first or gives back the last reference; the program does both on
// its main thread.
#pragma once

#include "framework/core/base.h"

namespace tessel {

void core_init();
void core_shutdown();
// The first draw_init takes a core reference and builds the colour tables; the last
// draw_shutdown gives the core reference back (the tables stay).
void draw_init();
void draw_shutdown();

// True between the first core_init and the last core_shutdown.
bool core_is_up();

// Services of layers above the core that start-up and shutdown run at their fixed
// places. A layer fills its entries before the first core_init (usually from a static
// initialiser); an empty entry is skipped.
struct core_service_hooks {
    void (*current_folder_lock_create)() = nullptr;   // the current-folder lock (file layer)
    void (*current_folder_lock_destroy)() = nullptr;
    void (*application_folder_init)() = nullptr;      // the executable's folder (file layer)
    void (*application_folder_free)() = nullptr;
    void (*config_variables_create)() = nullptr;      // configuration variables
    void (*config_variables_destroy)() = nullptr;
    void (*vfs_create)() = nullptr;                   // the virtual file system
    void (*vfs_destroy)() = nullptr;
    void (*colour_tables_build)() = nullptr;          // drawing layer
};

core_service_hooks& core_hooks();

}  // namespace tessel
