/*
 * Formats and checks SPRT parameter sets, and persists ten of them with the active index in
 * config/sprt.json. read_json passes config_read_sets one lambda that restores a set's defaults
 * and another that fills a set from an array element. to_json writes all ten sets in order.
 */
#include "configuration/sprt_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/string_builder.h"

namespace orvane {

using namespace tessel;

void sprt_set::format(string_builder& out) const
{
    // Elo values print with no decimals and alpha and beta with two: elo1 = 4.8 prints "elo1:5"
    // and alpha = 0.1 prints "a: 0.10".
    out.appendf("elo0:%0.0lf elo1:%0.0lf a: %0.02lf b: %0.02lf", elo0, elo1, alpha, beta);
}

bool sprt_set::is_usable() const
{
    // Written so that a NaN fails every test.
    const bool alpha_ok = alpha > 0 && alpha < 1;
    const bool beta_ok = beta > 0 && beta < 1;
    // For example, alpha 0.5 and beta 0.5 each pass their range checks but sum to 1 and fail; elo0
    // equal to elo1 also fails.
    return alpha_ok && beta_ok && alpha + beta < 1 && elo0 < elo1;
}

sprt_config::~sprt_config()
{
    if (save_pending())
        write();
}

void sprt_config::read()
{
    config_read_record(*this, file_name);
}

void sprt_config::read_json(const json_value& root)
{
    config_read_active(root, "active_set", active_set, set_count);
    // The numbers are taken as they are, NaN and all: nothing here rounds or clamps.
    config_read_sets(
        config_member(root, "sprt", json_array), sets, set_count, [](sprt_set& s) { s = sprt_set(); },
        [](sprt_set& s, const json_value& e) {
            config_read_string(e, "name", s.name);
            // A member of another type, such as the string "5", is skipped, and the set keeps its
            // current value for that field.
            if (const json_value* v = config_member(e, "elo0", json_number))
                s.elo0 = v->number;
            if (const json_value* v = config_member(e, "elo1", json_number))
                s.elo1 = v->number;
            if (const json_value* v = config_member(e, "alpha", json_number))
                s.alpha = v->number;
            if (const json_value* v = config_member(e, "beta", json_number))
                s.beta = v->number;
        });
}

json_value sprt_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_set", active_set);
    json_value list = json_value::make_array();
    for (const sprt_set& s : sets) {
        json_value object = json_value::make_object();
        config_put_string(object, "name", s.name);
        // Numbers go out unchecked as well, so a set that fails is_usable is stored as it is.
        config_put_number(object, "elo0", s.elo0);
        config_put_number(object, "elo1", s.elo1);
        config_put_number(object, "alpha", s.alpha);
        config_put_number(object, "beta", s.beta);
        list.append(static_cast<json_value&&>(object));
    }
    config_put(root, "sprt", static_cast<json_value&&>(list));
    return root;
}

bool sprt_config::write()
{
    return config_store(to_json(), file_name, "sprt", file_state);
}

}  // namespace orvane
