/*
 * Hands the process's arguments and standard streams to KroGifRun, whose result becomes the exit
 * code.
 */
#include <cstdio>

#include "kro_gif/kro_gif.h"

int main(int argc, char** argv) { return KroGifRun(argc, argv, stdout, stderr); }
