#pragma once

// The panel's entry: makes the application object, the widget's principal controller and the
// panel window that hosts it, and runs the event loop. Answers the exit code.
int NSExtensionMain(int argc, char* argv[]);
