/*
 * Holds one process-wide PDF renderer behind a mutex. install() replaces or clears it; firstPage()
 * draws with whichever renderer is current.
 */
#include "store/PdfImageHook.h"

#include <memory>
#include <mutex>

namespace PdfImageHook {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<const Renderer> renderer;
};

Slot& slot()
{
    static Slot instance;
    return instance;
}

} // namespace

void install(Renderer renderer)
{
    Slot& s = slot();
    const std::lock_guard lock(s.mutex);
    // An empty renderer is stored as null, so firstPage() then answers nullopt.
    s.renderer = renderer ? std::make_shared<const Renderer>(std::move(renderer)) : nullptr;
}

std::optional<Page> firstPage(const Source& pdf)
{
    std::shared_ptr<const Renderer> renderer;
    {
        Slot& s = slot();
        const std::lock_guard lock(s.mutex);
        // The shared pointer keeps a renderer that is replaced during a drawing alive until that
        // drawing ends.
        renderer = s.renderer;
    }
    // Called outside the lock: a drawing may take seconds.
    return renderer ? (*renderer)(pdf) : std::nullopt;
}

} // namespace PdfImageHook
