#pragma once

// The few casts GObject's C signal API needs, kept in one place so the rest of
// the shell stays free of them.

#include <glib-object.h>

namespace orvik::shell {

// Connects a plain function as a signal handler; the function's parameter list
// must match the signal's, which GObject cannot check.
template <typename Function>
gulong connect_signal(gpointer instance, const char* signal, Function* handler, gpointer data) {
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                                 nullptr, GConnectFlags{});
}

// Owns one GObject reference.
template <typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* adopted) : object_(adopted) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    GRef& operator=(GRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    ~GRef() { reset(); }

    T* get() const { return object_; }
    void reset() {
        if (object_) g_object_unref(object_);
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

}  // namespace orvik::shell
