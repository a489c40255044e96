#pragma once

namespace WebEngineEnvironment {

// The web engine runs as root here, and without a GPU. Call before the application object.
void prepare();

} // namespace WebEngineEnvironment
