/*
 * Hands DabblerRun to RunProgram, whose result becomes the exit code.
 */
#include "dabbler/dabbler.h"

int main(int argc, char** argv) { return RunProgram(PcOptions{}, argc, argv, DabblerRun); }
