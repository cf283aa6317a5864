// Shared objects live by two atomic counts: strong references keep the object alive,
// weak references keep only its memory. The strong references together hold one weak
// reference, so a new object starts with strong 0 and weak 1; the creator's first
// add_ref makes strong 1. The last strong release runs the destructor at once; the
// memory goes back (to the heap or the class's pool) with the last weak reference, so
// a weak reference can always see that its object is dead.
//
// `ref_counted` is the root of classes with virtual operations and must be their first
// base (the deleter gets the object's address). `counted_record` is the same pair of
// counts at the start of a plain record, whose typed release functions live with it.
#pragma once

#include "framework/core/object_pool.h"

#include <atomic>

namespace tessel {

using deleter_fn = void (*)(void*);

class ref_counted {
public:
    ref_counted(const ref_counted&) = delete;
    ref_counted& operator=(const ref_counted&) = delete;
    virtual ~ref_counted() = default;

    // The function that frees the object's memory: mem_free here, pool::free_object
    // for pooled classes (TESSEL_POOLED_CLASS).
    virtual deleter_fn get_deleter() const;

    int32_t add_ref();
    int32_t add_weak_ref();
    bool is_alive() const;
    // Drops a strong reference; the last one destroys the object. Gives the new count.
    int32_t release();

    int32_t strong_count() const;
    int32_t weak_count() const;

    // These may see an object whose destructor has already run: they reach the counts
    // by address, never through the (then overwritten) virtual table.
    static int32_t release_weak(ref_counted* object);
    // Raises the strong count only when it is not 0; true when it did.
    static bool try_add_ref(ref_counted* object);
    static bool is_alive(const ref_counted* object);

protected:
    ref_counted() = default;

private:
    friend class weak_ref;
    struct counts {
        std::atomic<int32_t> strong;
        std::atomic<int32_t> weak;
    };
    static counts& counts_of(const ref_counted* object);
    void destroy_last();

    counts counts_{{0}, {1}};
};

// Objects of the class come from its own pool and go back there.
#define TESSEL_POOLED_CLASS(name_text, items_per_chunk)                                  \
    TESSEL_POOL_NAME(name_text, items_per_chunk);                                        \
    ::tessel::deleter_fn get_deleter() const override { return &::tessel::pool::free_object; }

// One strong reference to a T (a ref_counted class), or null.
template <class T>
class strong_ref {
public:
    strong_ref() = default;
    strong_ref(T* object) : object_(object)
    {
        if (object_)
            object_->add_ref();
    }
    strong_ref(const strong_ref& other) : strong_ref(other.object_) {}
    strong_ref(strong_ref&& other) : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    strong_ref(strong_ref<U>&& other) : object_(other.detach())
    {
    }
    ~strong_ref() { reset(); }

    strong_ref& operator=(strong_ref other)
    {
        T* old = object_;
        object_ = other.object_;
        other.object_ = old;
        return *this;
    }

    // Takes over a strong reference the caller already holds.
    static strong_ref adopt(T* object)
    {
        strong_ref r;
        r.object_ = object;
        return r;
    }
    // Gives up the reference without releasing it.
    T* detach()
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    void reset()
    {
        T* object = object_;
        object_ = nullptr;
        if (object)
            object->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Makes a T on the counted heap, or in its pool when it is a pooled class, and holds
// the first strong reference. Null when the heap is out.
void* ref_counted_heap_alloc(size_t size);

template <class T>
concept pooled_class = requires { T::pool_name; };

template <class T, class... Args>
strong_ref<T> make_ref(Args&&... args)
{
    void* memory;
    if constexpr (pooled_class<T>)
        memory = pool_alloc<T>();
    else
        memory = ref_counted_heap_alloc(sizeof(T));
    if (!memory)
        return {};
    return strong_ref<T>(new (memory) T(std::forward<Args>(args)...));
}

// A weak reference to a ref_counted object, or null.
class weak_ref {
public:
    weak_ref() = default;
    explicit weak_ref(ref_counted* object) { from_object(object); }
    weak_ref(const weak_ref& other) { copy_if_alive(other); }
    weak_ref& operator=(const weak_ref& other);
    ~weak_ref() { reset(); }

    // Holds the object with a weak count when it is not null and alive, else null.
    void from_object(ref_counted* object);
    void copy_if_alive(const weak_ref& other);
    // A strong reference while the object lives; a dead object is let go and null given.
    strong_ref<ref_counted> lock();
    template <class T>
    strong_ref<T> lock_as()
    {
        return strong_ref<T>::adopt(static_cast<T*>(lock().detach()));
    }
    void reset();
    bool empty() const { return object_.load() == nullptr; }

private:
    std::atomic<ref_counted*> object_{nullptr};
};

struct counted_record {
    std::atomic<int32_t> strong{0};
    std::atomic<int32_t> weak{1};

    int32_t add_ref() { return strong.fetch_add(1) + 1; }
    int32_t add_weak_ref() { return weak.fetch_add(1) + 1; }
    int32_t dec_ref() { return strong.fetch_sub(1) - 1; }
    bool is_alive() const { return strong.load() != 0; }
    // Drops a weak count; true in must_free when the record's memory must now go.
    int32_t drop_weak(bool* must_free);
    // drop_weak, then mem_free the record when it must go (tail of typed releases of
    // heap records).
    int32_t release_weak();
    // For pooled records with nothing to destroy: the last strong release gives the
    // weak count back and returns the record to its pool when nothing else holds it.
    int32_t release();
    // Raises the strong count only when it is not 0.
    bool try_add_ref();
};

// A weak reference to a counted_record on the counted heap, or null.
class counted_weak_ref {
public:
    counted_weak_ref() = default;
    explicit counted_weak_ref(counted_record* record) { from_record(record); }
    counted_weak_ref(const counted_weak_ref& other) { copy(other); }
    counted_weak_ref& operator=(const counted_weak_ref& other);
    ~counted_weak_ref() { reset(); }

    void from_record(counted_record* record);
    void copy(const counted_weak_ref& other);
    // The record with its strong count raised while it lives; else null (and let go).
    counted_record* lock();
    void reset();

private:
    std::atomic<counted_record*> record_{nullptr};
};

}  // namespace tessel
