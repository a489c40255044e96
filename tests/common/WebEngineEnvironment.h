#pragma once

namespace WebEngineEnvironment {

// The web engine runs as root here, and without a GPU; its web views come from the library built
// into the test. Call before the application object.
void prepare();

} // namespace WebEngineEnvironment
