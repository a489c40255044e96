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

// The function installed now; a call runs outside the lock.
template <typename Function>
std::shared_ptr<const Function> installed(std::shared_ptr<const Function> Slot::*which)
{
    Slot& s = slot();
    const std::lock_guard lock(s.mutex);
    return s.*which;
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
    const auto renderer = installed(&Slot::renderer);
    return renderer ? (*renderer)(pdf) : std::nullopt;
}

std::optional<QSizeF> firstPageSize(const QByteArray& pdf)
{
    const auto reader = installed(&Slot::sizeReader);
    return reader ? (*reader)(pdf) : std::nullopt;
}

} // namespace PdfImageHook
