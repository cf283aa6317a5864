/*
 * Implements the part of delegate that does not depend on the call signature: clearing, copying,
 * moving, rebinding and releasing the five-word binding, and reaching a member inside a virtual
 * base. Each setter saves the old wrapper, writes the new binding, and only then releases the old
 * wrapper. A target or holder that points at its own delegate is re-aimed at the destination when
 * copied or moved.
 */
#include "framework/core/delegate.h"

#include <cstring>

namespace tessel {

void delegate_base::init()
{
    code = nullptr;
    this_adjust = 0;
    vbase_offset = 0;
    vbase_index = 0;
    object_target = 0;
    target = nullptr;
    holder = nullptr;
}

void delegate_base::release()
{
    ref_counted* held = wrapper();
    // The holder is cleared before release is called, so the delegate no longer names the wrapper
    // by the time the wrapper may be destroyed.
    holder = nullptr;
    if (held)
        held->release();
}

void delegate_base::move(delegate_base& source)
{
    // Without this check, a self-move would end in init and wipe the binding.
    if (&source == this)
        return;
    code = source.code;
    this_adjust = source.this_adjust;
    vbase_offset = source.vbase_offset;
    vbase_index = source.vbase_index;
    object_target = source.object_target;
    // A delegate that points at itself must point at its new place.
    target = source.target == &source && !source.object_target ? this : source.target;
    // The strong reference passes across without touching the count; source.init() then drops the
    // source's claim, so the reference is released only once.
    holder = source.holder == &source ? this : source.holder;
    source.init();
}

void delegate_base::copy(const delegate_base& source)
{
    if (&source == this)
        return;
    // Take the new reference before dropping the old one: the old wrapper's captures
    // may be what keeps the source alive.
    ref_counted* old = wrapper();
    ref_counted* shared = source.wrapper();
    if (shared)
        shared->add_ref();
    code = source.code;
    this_adjust = source.this_adjust;
    vbase_offset = source.vbase_offset;
    vbase_index = source.vbase_index;
    object_target = source.object_target;
    if (source.holder == nullptr)
        holder = nullptr;
    else if (source.holder == &source)
        holder = this;
    else
        holder = source.holder;
    // A lambda delegate has target == holder == wrapper. A copy gets the same wrapper in both
    // fields and raises its count by one, while a self-pointing target is re-aimed at the copy.
    if (source.object_target)
        target = source.target;
    else if (source.target == &source)
        target = this;
    else if (source.target == source.holder && source.holder != nullptr)
        target = holder;
    else
        target = source.target;
    if (old)
        old->release();
}

void delegate_base::set_plain(void* new_target, generic_code new_code, bool is_object)
{
    ref_counted* old = wrapper();
    code = new_code;
    this_adjust = 0;
    vbase_offset = 0;
    vbase_index = 0;
    // Set only when the bound object happens to sit at this delegate's address, so that copies
    // keep calling that object instead of themselves.
    object_target = is_object && new_target == this ? 1 : 0;
    target = new_target;
    holder = this;
    if (old)
        old->release();
}

void delegate_base::set_empty(generic_code empty_code)
{
    ref_counted* old = wrapper();
    code = empty_code;
    this_adjust = 0;
    vbase_offset = 0;
    vbase_index = 0;
    object_target = 0;
    // The target is this, so copies and moves re-aim it at themselves; the empty function ignores
    // it.
    target = this;
    holder = nullptr;
    if (old)
        old->release();
}

void delegate_base::set_held(void* wrapper_object, ref_counted* new_wrapper, generic_code new_code)
{
    ref_counted* old = wrapper();
    code = new_code;
    this_adjust = 0;
    vbase_offset = 0;
    vbase_index = 0;
    object_target = 0;
    target = wrapper_object;
    holder = new_wrapper;
    if (old)
        old->release();
}

void* delegate_base::object_address_through_vbase() const
{
    // The table pointer sits at target + offset; the table holds, at the byte index, the
    // distance from that pointer to the virtual base.
    char* p = static_cast<char*>(target) + vbase_offset;
    const char* table;
    std::memcpy(&table, p, sizeof table);
    int32_t distance;
    std::memcpy(&distance, table + vbase_index, sizeof distance);
    return p + distance + this_adjust;
}

func_wrapper* make_func_wrapper(generic_code fn)
{
    func_wrapper* w = pool_new<func_wrapper>(fn);
    // add_ref gives the caller the one strong reference that set_held takes over.
    w->add_ref();
    return w;
}

}  // namespace tessel
