/*
 * Hands PicpakRun to RunProgram, whose result is the exit code.
 */
#include "picpak/picpak.h"

int main(int argc, char** argv) { return RunProgram(PcOptions{}, argc, argv, PicpakRun); }
