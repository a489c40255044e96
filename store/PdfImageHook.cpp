#include "store/PdfImageHook.h"

#include <memory>
#include <mutex>

namespace PdfImageHook {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<const Renderer> renderer;
    std::shared_ptr<const SizeReader> sizeReader;
};

Slot& slot()
{
    static Slot instance;
    return instance;
}

} // namespace

void install(Renderer renderer, SizeReader sizeReader)
{
    Slot& s = slot();
    const std::lock_guard lock(s.mutex);
    s.renderer = renderer ? std::make_shared<const Renderer>(std::move(renderer)) : nullptr;
    s.sizeReader = sizeReader ? std::make_shared<const SizeReader>(std::move(sizeReader)) : nullptr;
}

std::optional<Page> firstPage(const QByteArray& pdf)
{
    std::shared_ptr<const Renderer> renderer;
    {
        Slot& s = slot();
        const std::lock_guard lock(s.mutex);
        renderer = s.renderer;
    }
    if (!renderer) {
        return std::nullopt;
    }
    return (*renderer)(pdf);
}

std::optional<QSizeF> firstPageSize(const QByteArray& pdf)
{
    std::shared_ptr<const SizeReader> reader;
    {
        Slot& s = slot();
        const std::lock_guard lock(s.mutex);
        reader = s.sizeReader;
    }
    if (!reader) {
        return std::nullopt;
    }
    return (*reader)(pdf);
}

} // namespace PdfImageHook
