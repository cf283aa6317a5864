// delegate: the framework's stored callable, a 40-byte value that refers to a plain
// function, a member function of an object or a lambda. Callbacks, events, command
// handlers, job bodies and completion notices are all delegates.
//
// A lambda's captured values live in a pooled, reference-counted lambda_wrapper (one
// pool per captured type, all named "lambda_wrapper"); copies of the delegate share the
// wrapper and the last one to go releases it, which destroys the captures. Lambdas
// without captures and functions and members bound at build time need no wrapper.
//
// The holder word tells what the delegate keeps alive: null (nothing, an empty or
// zeroed delegate), the delegate's own address (plainly bound, nothing held), or a
// ref_counted wrapper it holds one strong reference to. Because a delegate may point
// at itself it is moved with delegate_base::move, never bytewise.
//
// A default-constructed delegate is empty: invoking it calls a do-nothing function
// that gives the result type's default (nothing, false, 0, an empty text).
#pragma once

#include "framework/core/ref_counted.h"

#include <type_traits>
#include <utility>

namespace tessel {

using generic_code = void (*)();

// The untyped part of every delegate: binding, copying, moving and releasing do not
// depend on the call signature, so they live once in delegate.cpp.
class delegate_base {
public:
    generic_code code;     // called with the object address first
    int32_t this_adjust;   // added to the object address
    int32_t vbase_offset;  // where the virtual-base table pointer sits in the target
    int32_t vbase_index;   // byte index into that table; 0 outside any virtual base
    int32_t object_target; // 1 when the target is an object that happens to sit at the
                           // delegate's own address (a delegate that is the first member
                           // of the object it calls): copies and moves keep that target
                           // instead of pointing it at themselves. Also keeps the five
                           // words free of padding, so all-zero is all zero.
    void* target;          // the object the code is called on
    void* holder;          // null, this, or a ref_counted held with one strong reference

    // All five words zero; must be bound before it is invoked.
    void init();
    // Drops the held wrapper, if any; the holder becomes null.
    void release();
    // Takes over the source's binding; the source is left all zero.
    void move(delegate_base& source);
    // Binds to what the source is bound to, sharing its wrapper.
    void copy(const delegate_base& source);

    bool holds_wrapper() const { return holder != nullptr && holder != this; }
    ref_counted* wrapper() const { return holds_wrapper() ? static_cast<ref_counted*>(holder) : nullptr; }

    // The object address the code receives: target + this adjustment, reached through
    // the virtual-base table when the member lies in a virtual base.
    void* object_address() const
    {
        if (vbase_index == 0)
            return static_cast<char*>(target) + this_adjust;
        return object_address_through_vbase();
    }

protected:
    // Plainly bound to code on target (holder = this). The old holder is released after
    // the new binding is in place. is_object says the target is an object the code is
    // called on, not the delegate standing in for a target the code ignores.
    void set_plain(void* new_target, generic_code new_code, bool is_object);
    // Bound to the empty function, target this, holder null.
    void set_empty(generic_code empty_code);
    // Bound to code on a wrapper (target and holder both) whose strong reference the
    // caller has already raised and hands over.
    void set_held(void* wrapper_object, ref_counted* new_wrapper, generic_code new_code);

private:
    void* object_address_through_vbase() const;
};
static_assert(sizeof(delegate_base) == 40, "a delegate is five words");

// The pooled state of a lambda: its captured values. Destroying the wrapper destroys
// the captures (releasing captured references, resetting weak references).
template <class F>
class lambda_wrapper final : public ref_counted {
public:
    TESSEL_POOLED_CLASS("lambda_wrapper", 64);
    explicit lambda_wrapper(F&& f) : fn(std::move(f)) {}
    explicit lambda_wrapper(const F& f) : fn(f) {}
    F fn;
};

// The pooled holder of a plain function pointer given at run time.
class func_wrapper final : public ref_counted {
public:
    TESSEL_POOLED_CLASS("func_wrapper", 16);
    explicit func_wrapper(generic_code f) : fn(f) {}
    generic_code fn;
};
static_assert(sizeof(func_wrapper) == 24);
// A new func_wrapper with one strong reference.
func_wrapper* make_func_wrapper(generic_code fn);

template <class Signature>
class delegate;

template <class R, class... Args>
class delegate<R(Args...)> : public delegate_base {
public:
    using code_type = R (*)(void*, Args...);

    delegate()
    {
        init();
        set_empty(empty_code());
    }
    delegate(const delegate& other)
    {
        init();
        copy(other);
    }
    delegate(delegate&& other) noexcept
    {
        init();
        move(other);
    }
    delegate& operator=(const delegate& other)
    {
        copy(other);
        return *this;
    }
    delegate& operator=(delegate&& other) noexcept
    {
        if (&other != this) {
            // Take the source over before letting our wrapper go: its captures may own it.
            delegate taken(static_cast<delegate&&>(other));
            release();
            move(taken);
        }
        return *this;
    }
    ~delegate() { release(); }

    // From a lambda or another callable object.
    template <class F>
        requires(!std::is_base_of_v<delegate_base, std::decay_t<F>> && std::is_invocable_r_v<R, F&, Args...>)
    delegate(F&& f)
    {
        init();
        set_empty(empty_code());
        bind_lambda(std::forward<F>(f));
    }

    // Binds code to a target: code receives the target as its first argument. A null
    // target binds the empty function.
    void bind(void* new_target, code_type new_code)
    {
        if (new_target)
            set_plain(new_target, reinterpret_cast<generic_code>(new_code), true);
        else
            set_empty(empty_code());
    }

    // Binds member function M (known at build time) of object: d.bind_method<&c::m>(obj).
    // A member inherited from a virtual base reaches that base through the object's class.
    template <auto M, class C>
    void bind_method(C* object)
    {
        bind(object, &method_thunk<C, M>);
    }

    // Binds a plain function known at build time; nothing is allocated.
    template <auto F>
    void bind_function()
    {
        set_plain(this, reinterpret_cast<generic_code>(&function_thunk<F>), false);
    }

    // Binds a plain function given at run time; it is kept in a pooled func_wrapper.
    void bind_function(R (*fn)(Args...))
    {
        if (!fn) {
            set_empty(empty_code());
            return;
        }
        func_wrapper* w = make_func_wrapper(reinterpret_cast<generic_code>(fn));
        set_held(w, w, reinterpret_cast<generic_code>(&func_wrapper_thunk));
    }

    // Binds a lambda. Captured values go to a lambda_wrapper from the pool of the
    // lambda's type; a lambda without captures is bound plainly.
    template <class F>
    void bind_lambda(F&& f)
    {
        using fn_type = std::decay_t<F>;
        if constexpr (std::is_same_v<fn_type, R (*)(Args...)>) {
            bind_function(f);
        } else if constexpr (std::is_empty_v<fn_type> && std::is_default_constructible_v<fn_type>) {
            set_plain(this, reinterpret_cast<generic_code>(&stateless_thunk<fn_type>), false);
        } else {
            auto* w = pool_new<lambda_wrapper<fn_type>>(std::forward<F>(f));
            w->add_ref();
            set_held(w, w, reinterpret_cast<generic_code>(&lambda_thunk<fn_type>));
        }
    }

    // Binds the empty function.
    void reset() { set_empty(empty_code()); }

    // True when the delegate calls nothing (empty or all zero).
    bool is_empty() const { return code == nullptr || code == empty_code(); }

    R invoke(Args... args) const
    {
        // An all-zero delegate (moved from, or initialised and never bound) does nothing
        // instead of calling through null.
        if (!code)
            return R();
        return reinterpret_cast<code_type>(code)(object_address(), std::forward<Args>(args)...);
    }
    R operator()(Args... args) const { return invoke(std::forward<Args>(args)...); }

private:
    static generic_code empty_code() { return reinterpret_cast<generic_code>(&empty_function); }

    static R empty_function(void*, Args...) { return R(); }

    template <class C, auto M>
    static R method_thunk(void* object, Args... args)
    {
        return (static_cast<C*>(object)->*M)(std::forward<Args>(args)...);
    }

    template <auto F>
    static R function_thunk(void*, Args... args)
    {
        return F(std::forward<Args>(args)...);
    }

    static R func_wrapper_thunk(void* w, Args... args)
    {
        auto fn = reinterpret_cast<R (*)(Args...)>(static_cast<func_wrapper*>(w)->fn);
        return fn(std::forward<Args>(args)...);
    }

    template <class F>
    static R stateless_thunk(void*, Args... args)
    {
        F f;
        return f(std::forward<Args>(args)...);
    }

    template <class F>
    static R lambda_thunk(void* w, Args... args)
    {
        return static_cast<lambda_wrapper<F>*>(w)->fn(std::forward<Args>(args)...);
    }
};

}  // namespace tessel
