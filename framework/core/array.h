// array: the framework's growable sequence {data, count, capacity}.
//
// capacity > 0: data is a buffer the array owns; 0: no buffer; < 0: data is an inline
// buffer of -capacity elements that lives behind the header (inline_array) and is never
// freed. Storage comes either from the tracked heap or from the calling thread's
// scratch arena (scratch_array), fixed per type. Capacity grows to one and a half
// times. Once an array has left its inline buffer it never returns to it.
//
// Elements that may be moved by copying their bytes (array_relocatable) share one
// non-template growth path in array.cpp; other elements (delegates, records holding
// them) are moved with their own move constructors.
//
// big_array is the same idea with 64-bit counts for plain records.
#pragma once

#include "framework/core/base.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace tessel {

enum class array_storage : uint8_t { heap, scratch };

// True for element types whose bytes may be copied to a new place and the old place
// forgotten. Types with an owning pointer and no self-reference (string, reference
// handles) may specialise this to true to share the bytewise growth path.
template <class T>
inline constexpr bool array_relocatable = std::is_trivially_copyable_v<T>;

// A string and a strong reference are one owning pointer that never points at itself.
class string;
template <class T>
class strong_ref;
template <>
inline constexpr bool array_relocatable<string> = true;
template <class T>
inline constexpr bool array_relocatable<strong_ref<T>> = true;

namespace array_detail {

struct raw {
    void* data;
    int32_t count;
    int32_t capacity;
};

// The capacity that growth from |capacity| c to at least n picks: c * 3 / 2 when c > 1,
// else c + 1, and at least n.
int32_t next_capacity(int32_t c, int32_t n);
int64_t next_capacity64(int64_t c, int64_t n);

// New storage of `bytes` bytes. Heap: always a new block. Scratch: a reallocation of
// `owned` (which may grow in place and then gives `owned` back). Never null: running
// out of memory ends the process.
void* alloc_storage(array_storage kind, void* owned, size_t bytes, size_t align);
void free_storage(array_storage kind, void* p, size_t align);

// set_capacity for elements moved bytewise; surplus elements beyond n must already be
// destroyed by the caller when they need it.
void set_capacity(raw& a, int32_t n, size_t elem_size, size_t align, array_storage kind);

[[noreturn]] void count_overflow();

// Builds a T from the arguments: with a constructor when T has one that takes them,
// else as an aggregate (not every compiler accepts parentheses for aggregates).
template <class T, class... A>
T make(A&&... args)
{
    if constexpr (std::is_constructible_v<T, A&&...>)
        return T(std::forward<A>(args)...);
    else
        return T{std::forward<A>(args)...};
}

}  // namespace array_detail

template <class T, array_storage S = array_storage::heap>
class array {
public:
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    array() = default;
    array(const array& other) { copy_assign(other); }
    array(array&& other) noexcept { move_assign(other); }
    array& operator=(const array& other)
    {
        copy_assign(other);
        return *this;
    }
    array& operator=(array&& other) noexcept
    {
        move_assign(other);
        return *this;
    }
    ~array() { destroy(); }

    bool is_empty() const { return count == 0; }
    bool owns_storage() const { return capacity > 0; }
    int32_t room() const { return capacity < 0 ? -capacity : capacity; }

    T& operator[](int32_t i)
    {
        TESSEL_ASSERT(uint32_t(i) < uint32_t(count));
        return data[i];
    }
    const T& operator[](int32_t i) const
    {
        TESSEL_ASSERT(uint32_t(i) < uint32_t(count));
        return data[i];
    }
    T& last()
    {
        TESSEL_ASSERT(count > 0);
        return data[count - 1];
    }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    // Makes the capacity exactly n (an inline buffer that is large enough stays).
    void set_capacity(int32_t n);

    // Makes room for at least n elements.
    void grow(int32_t n)
    {
        if (n > room())
            set_capacity(array_detail::next_capacity(room(), n));
    }

    // Makes the count n (negative counts as 0). New elements are default-initialised:
    // plain numbers are left as they are, records get their defaults.
    void resize(int32_t n);
    // As resize, new elements copied from value (which may be an element of this array).
    void resize_fill(int32_t n, const T& value);

    // Appends a copy and gives its index. The value may be an element of this array.
    int32_t push(const T& value);
    int32_t push(T&& value);
    // Appends an element built from the arguments (which may refer to elements of this
    // array) and gives it.
    template <class... A>
    T& emplace(A&&... args);
    // Appends n elements copied from src (which may be a range of this array).
    void append(const T* src, int32_t n);
    // Destroys the last element.
    void pop();

    // Inserts at index (0..count), later elements moving up one place.
    void insert_at(int32_t index, const T& value);
    // Removes the element at index, later elements moving down one place.
    void remove_at(int32_t index);
    // Removes the element at index by moving the last element into its place.
    void remove_swap(int32_t index);

    // Destroys every element; the storage stays.
    void clear();
    // Destroys every element and gives owned storage back (an inline buffer stays).
    void release()
    {
        clear();
        set_capacity(0);
    }
    // Destroys the elements and frees owned storage; the array is left empty.
    void destroy();

    // Gives this array's storage back and takes over the source's; the source is left
    // empty. A source on its inline buffer has its elements moved one by one instead,
    // since an inline buffer cannot change owners.
    void move_assign(array& source);
    // Makes this array a copy of the view {src, n} / of another array.
    void assign(const T* src, int32_t n);
    void copy_assign(const array& source)
    {
        if (&source != this)
            assign(source.data, source.count);
    }

protected:
    // For inline_array: starts on the inline buffer.
    array(T* inline_data, int32_t inline_capacity) : data(inline_data), capacity(-inline_capacity) {}

private:
    static void destroy_range(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (; first != last; ++first)
                first->~T();
        }
    }
    void set_capacity_moving(int32_t n);
};

// An array whose storage comes from the calling thread's scratch arena; it must be used
// and destroyed on that thread.
template <class T>
using scratch_array = array<T, array_storage::scratch>;

// An array whose first N elements live inside the object, directly behind the header.
template <class T, int32_t N, array_storage S = array_storage::heap>
class inline_array : public array<T, S> {
public:
    inline_array() : array<T, S>(reinterpret_cast<T*>(m_buffer), N) {}
    inline_array(const inline_array& other) : inline_array() { this->copy_assign(other); }
    inline_array(inline_array&& other) noexcept : inline_array() { this->move_assign(other); }
    inline_array& operator=(const inline_array& other)
    {
        this->copy_assign(other);
        return *this;
    }
    inline_array& operator=(inline_array&& other) noexcept
    {
        this->move_assign(other);
        return *this;
    }
    using array<T, S>::operator=;

    T* inline_buffer() { return reinterpret_cast<T*>(m_buffer); }
    bool on_inline_buffer() const { return this->capacity < 0; }

private:
    alignas(T) unsigned char m_buffer[size_t(N) * sizeof(T)];
};

// Reverses [first, last) in place, swapping from both ends. Used for arrays of string
// handles, whose swap touches no text.
template <class T>
void reverse_strings(T* first, T* last)
{
    while (first < last) {
        --last;
        if (first == last)
            break;
        using std::swap;
        swap(*first, *last);
        ++first;
    }
}

// ---------------------------------------------------------------------------------------

template <class T, array_storage S>
void array<T, S>::set_capacity(int32_t n)
{
    if (n < 0)
        n = 0;
    if (capacity < 0 && -capacity >= n)
        return;
    if (n == room())
        return;
    if (n < count) {
        destroy_range(data + n, data + count);
        count = n;
    }
    if constexpr (array_relocatable<T>) {
        array_detail::raw r{data, count, capacity};
        array_detail::set_capacity(r, n, sizeof(T), alignof(T), S);
        data = static_cast<T*>(r.data);
        count = r.count;
        capacity = r.capacity;
    } else {
        set_capacity_moving(n);
    }
}

template <class T, array_storage S>
void array<T, S>::set_capacity_moving(int32_t n)
{
    T* old = data;
    bool owned = capacity > 0;
    T* fresh = nullptr;
    if (n > 0)
        fresh = static_cast<T*>(array_detail::alloc_storage(S, owned ? old : nullptr, size_t(n) * sizeof(T), alignof(T)));
    if (fresh != old) {
        for (int32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(old[i]));
            old[i].~T();
        }
        if (owned)
            array_detail::free_storage(S, old, alignof(T));
    }
    data = fresh;
    capacity = n;
}

template <class T, array_storage S>
void array<T, S>::resize(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n >= count) {
        grow(n);
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (int32_t i = count; i < n; ++i)
                ::new (static_cast<void*>(data + i)) T;
        }
    } else {
        destroy_range(data + n, data + count);
    }
    count = n;
}

template <class T, array_storage S>
void array<T, S>::resize_fill(int32_t n, const T& value)
{
    if (n < 0)
        n = 0;
    if (n > count) {
        if (n > room()) {
            T copy(value);  // value may live in the storage that growing frees
            grow(n);
            for (int32_t i = count; i < n; ++i)
                ::new (static_cast<void*>(data + i)) T(copy);
        } else {
            for (int32_t i = count; i < n; ++i)
                ::new (static_cast<void*>(data + i)) T(value);
        }
    } else {
        destroy_range(data + n, data + count);
    }
    count = n;
}

template <class T, array_storage S>
int32_t array<T, S>::push(const T& value)
{
    if (count >= room()) {
        if (count == INT32_MAX)
            array_detail::count_overflow();
        T copy(value);  // value may live in the storage that growing frees
        grow(count + 1);
        ::new (static_cast<void*>(data + count)) T(std::move(copy));
    } else {
        ::new (static_cast<void*>(data + count)) T(value);
    }
    return count++;
}

template <class T, array_storage S>
int32_t array<T, S>::push(T&& value)
{
    if (count >= room()) {
        if (count == INT32_MAX)
            array_detail::count_overflow();
        T moved(std::move(value));
        grow(count + 1);
        ::new (static_cast<void*>(data + count)) T(std::move(moved));
    } else {
        ::new (static_cast<void*>(data + count)) T(std::move(value));
    }
    return count++;
}

template <class T, array_storage S>
template <class... A>
T& array<T, S>::emplace(A&&... args)
{
    T* slot;
    if (count >= room()) {
        if (count == INT32_MAX)
            array_detail::count_overflow();
        T made = array_detail::make<T>(std::forward<A>(args)...);  // the arguments may refer to our elements
        grow(count + 1);
        slot = ::new (static_cast<void*>(data + count)) T(std::move(made));
    } else {
        slot = ::new (static_cast<void*>(data + count)) T(array_detail::make<T>(std::forward<A>(args)...));
    }
    ++count;
    return *slot;
}

template <class T, array_storage S>
void array<T, S>::append(const T* src, int32_t n)
{
    if (n <= 0)
        return;
    if (n > INT32_MAX - count)
        array_detail::count_overflow();
    if (count > 0 && src >= data && src < data + count) {
        // A range of our own elements: find it again after growing.
        int32_t offset = int32_t(src - data);
        grow(count + n);
        src = data + offset;
    } else {
        grow(count + n);
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(static_cast<void*>(data + count), src, size_t(n) * sizeof(T));
    } else {
        for (int32_t i = 0; i < n; ++i)
            ::new (static_cast<void*>(data + count + i)) T(src[i]);
    }
    count += n;
}

template <class T, array_storage S>
void array<T, S>::pop()
{
    TESSEL_ASSERT(count > 0);
    --count;
    data[count].~T();
}

template <class T, array_storage S>
void array<T, S>::insert_at(int32_t index, const T& value)
{
    TESSEL_ASSERT(index >= 0 && index <= count);
    if (index == count) {
        push(value);
        return;
    }
    T copy(value);
    push(std::move(data[count - 1]));  // the last element moves up one place
    for (int32_t i = count - 2; i > index; --i)
        data[i] = std::move(data[i - 1]);
    data[index] = std::move(copy);
}

template <class T, array_storage S>
void array<T, S>::remove_at(int32_t index)
{
    TESSEL_ASSERT(index >= 0 && index < count);
    for (int32_t i = index; i + 1 < count; ++i)
        data[i] = std::move(data[i + 1]);
    pop();
}

template <class T, array_storage S>
void array<T, S>::remove_swap(int32_t index)
{
    TESSEL_ASSERT(index >= 0 && index < count);
    if (index != count - 1)
        data[index] = std::move(data[count - 1]);
    pop();
}

template <class T, array_storage S>
void array<T, S>::clear()
{
    destroy_range(data, data + count);
    count = 0;
}

template <class T, array_storage S>
void array<T, S>::destroy()
{
    destroy_range(data, data + count);
    count = 0;
    if (capacity > 0) {
        array_detail::free_storage(S, data, alignof(T));
        data = nullptr;
        capacity = 0;
    }
}

template <class T, array_storage S>
void array<T, S>::move_assign(array& source)
{
    if (&source == this)
        return;
    if (source.capacity < 0) {
        clear();
        grow(source.count);
        for (int32_t i = 0; i < source.count; ++i)
            ::new (static_cast<void*>(data + i)) T(std::move(source.data[i]));
        count = source.count;
        source.clear();
        return;
    }
    destroy();
    // An inline buffer of ours is simply left unused: it is not owned.
    data = source.data;
    count = source.count;
    capacity = source.capacity;
    source.data = nullptr;
    source.count = 0;
    source.capacity = 0;
}

template <class T, array_storage S>
void array<T, S>::assign(const T* src, int32_t n)
{
    if (n < 0)
        n = 0;
    if (count > 0 && src >= data && src < data + count) {
        // A view into this array: copy it out first.
        array copy;
        copy.append(src, n);
        move_assign(copy);
        return;
    }
    clear();
    append(src, n);
}

// ---------------------------------------------------------------------------------------

// A growable array of plain records with 64-bit counts; its buffer is always owned
// (capacity > 0) or absent.
template <class T>
class big_array {
    static_assert(std::is_trivially_copyable_v<T>, "big_array holds plain records");

public:
    T* data = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;

    big_array() = default;
    big_array(const big_array&) = delete;
    big_array& operator=(const big_array&) = delete;
    big_array(big_array&& other) noexcept { swap_with(other); }
    big_array& operator=(big_array&& other) noexcept
    {
        if (&other != this) {
            release();
            swap_with(other);
        }
        return *this;
    }
    ~big_array() { release(); }

    T& operator[](int64_t i)
    {
        TESSEL_ASSERT(uint64_t(i) < uint64_t(count));
        return data[i];
    }
    const T& operator[](int64_t i) const
    {
        TESSEL_ASSERT(uint64_t(i) < uint64_t(count));
        return data[i];
    }
    T* begin() { return data; }
    T* end() { return data + count; }

    void set_capacity(int64_t n)
    {
        if (n < 0)
            n = 0;
        if (n == capacity)
            return;
        T* fresh = n > 0 ? static_cast<T*>(array_detail::alloc_storage(array_storage::heap, nullptr,
                                                                        size_t(n) * sizeof(T), alignof(T)))
                         : nullptr;
        int64_t kept = count < n ? count : n;
        if (fresh && kept > 0)
            std::memcpy(static_cast<void*>(fresh), data, size_t(kept) * sizeof(T));
        array_detail::free_storage(array_storage::heap, data, alignof(T));
        data = fresh;
        count = kept;
        capacity = n;
    }
    void grow(int64_t n)
    {
        if (n > capacity)
            set_capacity(array_detail::next_capacity64(capacity, n));
    }
    void resize(int64_t n)
    {
        if (n < 0)
            n = 0;
        grow(n);
        count = n;
    }
    int64_t push(const T& value)
    {
        if (count >= capacity) {
            T copy(value);
            grow(count + 1);
            data[count] = copy;
        } else {
            data[count] = value;
        }
        return count++;
    }
    void clear() { count = 0; }
    void release()
    {
        count = 0;
        set_capacity(0);
    }

private:
    void swap_with(big_array& other)
    {
        std::swap(data, other.data);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }
};

}  // namespace tessel
