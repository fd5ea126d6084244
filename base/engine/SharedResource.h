// Shared holder of records returned by the forms engine: the last holder frees the record with the
// release function named in its type; a null record means "none".
#pragma once

#include <memory>
#include <utility>

namespace Forms::Engine {

template <typename T>
void FreeByDelete(T* record)
{
    delete record;
}

template <typename P, void (*Release)(P)>
class SharedResource
{
public:
    SharedResource() = default;

    explicit SharedResource(P value) { Reset(value); }

    P Get() const { return box_ ? box_->value : P{}; }
    P operator->() const { return Get(); }
    decltype(auto) operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != P{}; }

    // Takes ownership of a new value; the previous value is released when its last holder goes.
    void Reset(P value = P{})
    {
        if (!value) {
            box_.reset();
            return;
        }
        try {
            box_ = std::make_shared<Box>(value);
        } catch (...) {
            Release(value);
            throw;
        }
    }

    // Hands the value to the caller and clears it for every holder that shares it.
    P Detach()
    {
        if (!box_) {
            return P{};
        }
        return std::exchange(box_->value, P{});
    }

    // Puts value in the place of the held one for every holder, without releasing the old one,
    // which is handed back: the caller keeps it (linked elsewhere or owned). With nothing held yet
    // the value is simply taken.
    P Exchange(P value)
    {
        if (!box_) {
            Reset(value);
            return P{};
        }
        return std::exchange(box_->value, value);
    }

private:
    struct Box
    {
        explicit Box(P v) : value(v) {}
        Box(const Box&) = delete;
        Box& operator=(const Box&) = delete;
        ~Box()
        {
            if (value) {
                Release(value);
            }
        }
        P value;
    };
    std::shared_ptr<Box> box_;
};

} // namespace Forms::Engine
