/*
 * Passes the command-line arguments to NSExtensionMain and returns its result as the exit status.
 */
#include "widget/ExtensionMain.h"

int main(int argc, char* argv[])
{
    return NSExtensionMain(argc, argv);
}
