/*
 * Hands the command line to FerrowickApp::main and returns its exit code.
 */
#include "FerrowickApp.h"

int main(int argc, char** argv)
{
    return FerrowickApp::main(argc, argv);
}
