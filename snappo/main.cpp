/*
 * Runs SnappoRun with default machine options; RunProgram's result becomes the exit code.
 */
#include "snappo/snappo.h"

int main(int argc, char** argv) { return RunProgram(PcOptions{}, argc, argv, SnappoRun); }
