#pragma once

#include "platform/GlobalHotKeys.h"

// Where nothing can be grabbed (no X11 display): no hot key is ever bound.
class NoHotKeys final : public GlobalHotKeys {
public:
    bool bind(const QString&, QKeyCombination, std::function<void()>) override { return false; }
    void unbind(const QString&) override {}
};
