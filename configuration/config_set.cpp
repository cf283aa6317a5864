#include "configuration/config_set.h"

#include "configuration/adjudication_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/engine_list.h"
#include "configuration/time_control_config.h"

namespace orvane {

using namespace tessel;

namespace {

template <class T>
T* hold(T* record)
{
    if (record)
        record->add_ref();
    return record;
}

}  // namespace

config_set* config_set::construct()
{
    config_set* set = config_record_create<config_set>();
    if (!set)
        return nullptr;
    // slot 2: the engine list is created here, right after the appearance record.
    set->engines = hold(engine_list::construct());

    set->concurrency = make_ref<concurrency_config>().detach();
    if (set->concurrency) {
        set->concurrency_state = make_ref<concurrency_file>().detach();
        concurrency_bind_file(*set->concurrency, set->concurrency_state);
        concurrency_apply_hardware_defaults(*set->concurrency, concurrency_hardware::this_machine());
    }
    set->time_control = hold(time_control_config::create());
    set->adjudication = hold(adjudication_config::create());
    return set;
}

void config_set::load_all()
{
    // slot 2 is not read here: the shell loads the engine list after this.
    if (concurrency && concurrency_state) {
        concurrency_read(*concurrency, *concurrency_state);
        concurrency_apply_hardware_defaults(*concurrency, concurrency_hardware::this_machine());
    }
    if (time_control)
        time_control->read();
    if (adjudication)
        adjudication->read();
}

void config_set::save_tick(float dt)
{
    // slot 2: the engine list ticks third, after the paths record.
    if (engines)
        engines->save_tick(dt);
    if (concurrency)
        concurrency_save_tick(*concurrency, dt);
    if (time_control)
        time_control->save_tick(dt);
    if (adjudication)
        adjudication->save_tick(dt);
}

config_set::~config_set()
{
    adjudication_config::release(adjudication);
    time_control_config::release(time_control);
    concurrency_config::release(concurrency);
    if (concurrency_state)
        concurrency_state->release();
    // slot 2: the engine list is released second to last, before the appearance record.
    engine_list::release(engines);
}

void config_set::release(config_set* set)
{
    config_record_release(set);
}

}  // namespace orvane
