/*
 * Holds a cancel function and runs it at most once: on dispose(), on destruction, or when it is
 * move-assigned over. A move hands the function over and leaves the source inactive.
 */
#pragma once

#include <functional>

// Ends an observation when disposed or destroyed. Move-only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { dispose(); }
    Subscription(Subscription&& other) noexcept : cancel_(std::move(other.cancel_))
    {
        // A moved-from std::function is left in an unspecified state, so clearing it keeps the
        // source's destructor from cancelling.
        other.cancel_ = nullptr;
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            dispose();
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void dispose()
    {
        if (cancel_) {
            // Taken out before the call, so a dispose() reached from within cancel runs nothing.
            auto cancel = std::move(cancel_);
            cancel_ = nullptr;
            cancel();
        }
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};
