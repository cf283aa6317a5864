/*
 * Implements the two-count lifetime of ref_counted objects and counted_records, and the weak
 * references to each. Counts are reached by address just past the virtual table pointer, so they
 * stay usable after the destructor runs. The last strong release destroys the object, writes its
 * deleter into the object's first word and drops the weak count held by the strong references.
 * Whichever weak count reaches zero last then frees the memory through that deleter.
 */
#include "framework/core/ref_counted.h"

#include "framework/core/heap.h"

#include <cstring>

namespace tessel {

namespace {

void heap_deleter(void* object)
{
    mem_free(object);
}

}  // namespace

void* ref_counted_heap_alloc(size_t size)
{
    return mem_alloc(size);
}

deleter_fn ref_counted::get_deleter() const
{
    return &heap_deleter;
}

ref_counted::counts& ref_counted::counts_of(const ref_counted* object)
{
    // The counts follow the virtual table pointer.
    auto address = reinterpret_cast<uintptr_t>(object) + sizeof(void*);
    return *reinterpret_cast<counts*>(address);
}

int32_t ref_counted::add_ref()
{
    return counts_of(this).strong.fetch_add(1) + 1;
}

int32_t ref_counted::add_weak_ref()
{
    return counts_of(this).weak.fetch_add(1) + 1;
}

bool ref_counted::is_alive() const
{
    return counts_of(this).strong.load() != 0;
}

bool ref_counted::is_alive(const ref_counted* object)
{
    return counts_of(object).strong.load() != 0;
}

int32_t ref_counted::strong_count() const
{
    return counts_of(this).strong.load();
}

int32_t ref_counted::weak_count() const
{
    return counts_of(this).weak.load();
}

int32_t ref_counted::release()
{
    int32_t old = counts_of(this).strong.fetch_sub(1);
    TESSEL_ASSERT(old > 0);
    if (old == 1)
        destroy_last();
    return old - 1;
}

void ref_counted::destroy_last()
{
    ref_counted* self = this;
    // The deleter is fetched before the destructor runs, because the virtual call cannot be made
    // afterwards.
    deleter_fn deleter = get_deleter();
    self->~ref_counted();
    // From here on the object is raw memory: its first word keeps the deleter for
    // whichever weak reference lets go last.
    std::memcpy(static_cast<void*>(self), &deleter, sizeof(deleter));
    counts& c = counts_of(self);
    // This gives back the weak count held by the strong references. With no weak references left,
    // weak goes from 1 to 0 and the memory is freed here.
    if (c.weak.fetch_sub(1) == 1 && c.strong.load() == 0)
        deleter(self);
}

int32_t ref_counted::release_weak(ref_counted* object)
{
    counts& c = counts_of(object);
    int32_t old = c.weak.fetch_sub(1);
    if (old == 1 && c.strong.load() == 0) {
        deleter_fn deleter;
        // Reads the deleter that destroy_last stored. Weak can only reach 0 after destroy_last
        // dropped its count, so the word has been written by then.
        std::memcpy(&deleter, static_cast<void*>(object), sizeof(deleter));
        deleter(object);
    }
    return old - 1;
}

bool ref_counted::try_add_ref(ref_counted* object)
{
    counts& c = counts_of(object);
    int32_t count = c.strong.load();
    while (count != 0) {
        // On failure compare_exchange_weak reloads count, so the loop retries with the current
        // value and gives up once it sees 0.
        if (c.strong.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

weak_ref& weak_ref::operator=(const weak_ref& other)
{
    if (this != &other) {
        reset();
        copy_if_alive(other);
    }
    return *this;
}

void weak_ref::from_object(ref_counted* object)
{
    reset();
    if (object && ref_counted::is_alive(object)) {
        object->add_weak_ref();
        object_.store(object);
    }
}

void weak_ref::copy_if_alive(const weak_ref& other)
{
    ref_counted* object = other.object_.load();
    reset();
    if (object && ref_counted::is_alive(object)) {
        // The other reference's weak count keeps the counts readable meanwhile.
        ref_counted::counts_of(object).weak.fetch_add(1);
        object_.store(object);
    }
}

strong_ref<ref_counted> weak_ref::lock()
{
    ref_counted* object = object_.load();
    if (!object)
        return {};
    // Raising only a non-zero count cannot revive an object whose last strong
    // reference is being released at the same moment.
    if (ref_counted::try_add_ref(object))
        return strong_ref<ref_counted>::adopt(object);
    // A dead object's weak count is given back now, so that its memory can be freed.
    reset();
    return {};
}

void weak_ref::reset()
{
    if (!object_.load())
        return;
    // The exchange lets only one of two concurrent resets release the weak count.
    ref_counted* object = object_.exchange(nullptr);
    if (object)
        ref_counted::release_weak(object);
}

int32_t counted_record::drop_weak(bool* must_free)
{
    int32_t old = weak.fetch_sub(1);
    *must_free = old == 1 && strong.load() == 0;
    return old - 1;
}

int32_t counted_record::release_weak()
{
    bool must_free;
    int32_t count = drop_weak(&must_free);
    if (must_free)
        mem_free(this);
    return count;
}

int32_t counted_record::release()
{
    int32_t count = dec_ref();
    if (count == 0) {
        bool must_free;
        drop_weak(&must_free);
        // Pooled records go back to their pool, not to the heap that release_weak frees to.
        if (must_free)
            pool::free_object(this);
    }
    return count;
}

bool counted_record::try_add_ref()
{
    int32_t count = strong.load();
    while (count != 0) {
        if (strong.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

counted_weak_ref& counted_weak_ref::operator=(const counted_weak_ref& other)
{
    if (this != &other) {
        reset();
        copy(other);
    }
    return *this;
}

void counted_weak_ref::from_record(counted_record* record)
{
    reset();
    if (record && record->is_alive()) {
        record->add_weak_ref();
        record_.store(record);
    }
}

void counted_weak_ref::copy(const counted_weak_ref& other)
{
    from_record(other.record_.load());
}

counted_record* counted_weak_ref::lock()
{
    counted_record* record = record_.load();
    if (!record)
        return nullptr;
    // The raised count belongs to the caller, who must release it.
    if (record->try_add_ref())
        return record;
    reset();
    return nullptr;
}

void counted_weak_ref::reset()
{
    if (!record_.load())
        return;
    counted_record* record = record_.exchange(nullptr);
    if (record)
        record->release_weak();
}

}  // namespace tessel
