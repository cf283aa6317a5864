#include "app_shell/app_main.h"

#include "app_shell/bundle_unpack.h"
#include "app_shell/main_layout.h"
#include "app_shell/script_driver.h"
#include "chess/eco_loader.h"
#include "chess/eco_tree.h"
#include "chess/tables.h"
#include "chess/zobrist.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "framework/audio/sound_player.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/font.h"
#include "framework/ui/frame_stats.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend.h"

#include <cstdlib>
#include <memory>

using namespace tessel;

namespace orvane {

namespace {

const char* const font_files[4] = {
    "fonts/notosans/NotoSans-Regular.ttf",
    "fonts/notosans/NotoSans-Bold.ttf",
    "fonts/notosans_mono/NotoSansMono-Regular.ttf",
    "fonts/notosans_mono/NotoSansMono-Bold.ttf",
};

void register_game_sounds(sound_player& sound)
{
    sound.load_sample("sounds/capture.wav");
    sound.load_sample("sounds/move.wav");
}

void load_face(font_face& face, const char* name)
{
    strong_ref<vfs_file> in = make_ref<vfs_file>();
    if (in->open(string(name), file_read, file_share_read | file_share_write | file_share_delete))
        face.load(*in);
}

// Works in the executable's folder when the data archive lies only there.
void choose_working_folder()
{
    if (file_exists(string("gui_data.zip")))
        return;
    const path folder = vfs::app_folder();
    path beside = path::join(folder, "gui_data.zip");
    if (file_exists(string(beside.c_str())))
        set_current_directory(folder);
}

// The median of the last eleven frame times: one slow frame does not stretch the
// deferred saves' count-down. Runs every frame, so the window is kept sorted as it
// goes: the value that leaves is taken out and the new one put in its place.
struct frame_time_filter {
    float ring[11] = {};
    float sorted[11] = {};  // the window's values, ascending
    int32_t count = 0;
    int32_t index = 0;

    float add(float dt)
    {
        if (count == 11) {
            const float leaving = ring[index];
            int32_t i = 0;
            while (i < count - 1 && sorted[i] != leaving)
                ++i;
            for (; i < count - 1; ++i)
                sorted[i] = sorted[i + 1];
            --count;
        }
        ring[index] = dt;
        index = (index + 1) % 11;
        int32_t i = count;
        while (i > 0 && dt < sorted[i - 1]) {
            sorted[i] = sorted[i - 1];
            --i;
        }
        sorted[i] = dt;
        ++count;
        return sorted[count / 2];
    }
};

}  // namespace

int32_t app_main(array<string>& arguments)
{
    // 1-3: working folder, first-run configuration, folders.
    choose_working_folder();
    first_run_unpack(string("bundle_config.dat"));
    create_directory(string("log"));
    create_directory(string("tournaments"));
    // 4: the data archive (a failure is logged by the file system).
    if (vfs* v = vfs::instance())
        v->mount(string("gui_data.zip"), nullptr, true);
    // 5: chess tables and the ECO tree.
    init_bit_tables();
    init_slider_tables();
    init_zobrist_keys();
    std::unique_ptr<eco_tree> eco = std::make_unique<eco_tree>();
    load_eco_tree(*eco);
    draw_init();

    // 7: configuration.
    config_set* config = config_set::construct();
    if (config) {
        config->add_ref();
        config->load_all();
        config->engines->load(string("config/engines.json.gz"));
    }

    int32_t exit_code = 0;
    {
        // 8: the application object.
        app_base app("log/app.log");
        app.set_no_wake(false);
        // With the log open: files the configuration could not take whole are kept as
        // ".bak" now; the main window shows the notices.
        if (config)
            config->keep_damaged_files();
        app.window_opened = delegate<void(app_base*, window*)>([](app_base* a, window* w) {
            if (w && a && a->backend())
                set_window_icon(a->backend()->name(), w->native_handle());
        });

        // 9-13: appearance and fonts.
        strong_ref<font_face> faces[4];
        strong_ref<font> fonts[4];
        for (int32_t i = 0; i < 4; ++i) {
            faces[i] = make_ref<font_face>();
            fonts[i] = font::make(faces[i], 0.0);
        }
        // Piece set, board texture, UI scale, theme with the board colours, language.
        if (config && config->appearance)
            config->appearance->apply_to(app);
        for (int32_t i = 0; i < 4; ++i)
            load_face(*faces[i], font_files[i]);
        // The sound player; its ready hook loads the move and capture sounds after each
        // device set-up.
        sound_player* sound = sound_player::create();
        if (sound) {
            sound->ready_hook = delegate<void()>([sound] { register_game_sounds(*sound); });
            if (config && config->general && config->general->sound)
                sound->set_enabled(true);
        }
        strong_ref<font> copies[4];
        for (int32_t i = 0; i < 4; ++i) {
            app.set_font(i, fonts[i]);
            copies[i] = font::make(faces[i], 0.25);
            app.set_font(i + 4, copies[i]);
        }

        // 14: frame rate.
        app.set_frame_rate(150);
        app.set_precise_timing(false);
        // At rest (nothing running, shown or touched) the loop wakes 20 times a second;
        // what runs asks for every frame (main_layout, the tools, the script driver).
        app.set_rest_period(50);

        // 15-17: the main window, after the single-instance test.
        const string title("orvane");
        window_desc desc;
        desc.app = &app;
        desc.title = title;
        desc.width = 800;
        desc.height = 600;
        desc.default_position = 1;
        desc.maximized = 1;
        desc.accept_files = 1;
        desc.back_buffer = 1;
        desc.scale_by_dpi = 1;
        desc.no_erase = 1;
        desc.background = app.get_theme() ? app.get_theme()->background : 0xFF303034;
        desc.main_window = 1;
        const bool second_instance = app.backend() && app.backend()->find_running_instance(title.view());
        window* main_window = window::create(desc);
        // The program's own reference; the OS window holds another until it is gone.
        strong_ref<window> main_hold(main_window);
        if (main_window) {
            main_window->set_name(title);
            set_window_icon(app.backend()->name(), main_window->native_handle());
        }

        // 18: the root widget.
        main_layout* layout = nullptr;
        strong_ref<main_layout> layout_hold;
        if (main_window && config) {
            main_layout_params params;
            params.app = &app;
            params.config = config;
            params.eco = eco.get();
            params.second_instance = second_instance;
            params.sound = sound;
            strong_ref<main_layout> made = make_ref<main_layout>(params);
            if (made && main_window->add_child(made.get())) {
                layout = made.get();
                layout_hold = made;
            }
        }

        // 19: the window's hooks.
        if (main_window) {
            main_window->drop_handler = delegate<void(array<string>&)>([&main_window, &layout](array<string>& paths) {
                if (paths.count == 0 || !main_window)
                    return;
                main_window->bring_to_front();
                for (const string& p : paths)
                    if (layout)
                        layout->open_file(string(path::from_string(p).c_str()));
            });
            main_window->close_handler = delegate<bool()>([&layout, &app] {
                if (layout && !layout->confirm_quit())
                    return false;
                app.quit(0);
                return true;
            });
            main_window->resize_handler = delegate<void(int32_t, int32_t)>([&layout, &main_window](int32_t w, int32_t h) {
                if (layout)
                    layout->set_size(w, h);
                if (main_window)
                    main_window->invalidate(nullptr);
            });
        }
        if (second_instance && layout)
            layout->show_second_instance_warning();

        // 21: frame statistics and the per-frame hook.
        frame_time_filter filter;
        frame_stats stats;
        std::unique_ptr<script_driver> script;
        if (const char* script_file = std::getenv("ORVANE_SCRIPT"); script_file && *script_file) {
            script = std::make_unique<script_driver>(&app, &layout, &main_window);
            if (!script->load(script_file))
                app.quit(3);
        }
        app.frame_hook = delegate<void(float)>([&](float dt) {
            const float median = filter.add(dt);
            stats.add(median, median);
            if (config)
                config->save_tick(median);
            if (script)
                script->tick(dt);
            if (sound)
                sound->flush();
        });

        // 22: the command-line files.
        for (const string& a : arguments)
            if (layout)
                layout->open_file(string(path::from_string(a).c_str()));

        if (main_window || script)
            exit_code = app.run();

        // Shutdown.
        if (layout)
            layout->close_all_tabs();
        if (layout && layout->parent())
            layout->remove_from_parent();
        layout = nullptr;
        layout_hold.reset();
        if (main_window) {
            main_window->drop_handler.reset();
            main_window->close_handler.reset();
            main_window->resize_handler.reset();
        }
        main_window = nullptr;
        main_hold.reset();
        app.frame_hook.reset();
        app.window_opened.reset();
        app.drain_queues();
        script.reset();
        for (int32_t i = 3; i >= 0; --i) {
            app.set_font(i + 4, strong_ref<font>());
            copies[i].reset();
        }
        for (int32_t i = 3; i >= 0; --i) {
            app.set_font(i, strong_ref<font>());
            fonts[i].reset();
            faces[i].reset();
        }
        sound_player::release(sound);
    }
    if (config)
        config_set::release(config);
    draw_shutdown();
    eco.reset();
    free_slider_tables();
    return exit_code;
}

int32_t app_entry(int argc, char** argv)
{
    core_init();
    int32_t code = 0;
    {
        array<string> arguments = program_arguments(argc, argv);
        code = app_main(arguments);
    }
    core_shutdown();
    return code;
}

}  // namespace orvane
