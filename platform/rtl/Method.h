#pragma once
// Handlers: the code to call and the object it is bound to. A handler counts
// as assigned when its code is set.
#include <functional>

namespace pcpos::rtl {

template <class... Args>
class TMethod {
public:
    TMethod() = default;

    template <class C>
    TMethod(C* object, void (C::*method)(Args...))
        : code_([object, method](Args... args) { (object->*method)(args...); }), data_(object) {}

    // Any callable; `data` names the bound object, if there is one.
    template <class F>
    static TMethod FromCallable(F&& f, void* data = nullptr) {
        TMethod m;
        m.code_ = std::forward<F>(f);
        m.data_ = data;
        return m;
    }

    bool Assigned() const noexcept { return static_cast<bool>(code_); }
    void* Data() const noexcept { return data_; }
    void operator()(Args... args) const { code_(args...); }

private:
    std::function<void(Args...)> code_;
    void* data_ = nullptr;
};

}  // namespace pcpos::rtl
