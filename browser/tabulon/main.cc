/*
 * Hands the command line to RunTabulon and exits with its code.
 */
#include "browser/tabulon.h"

int main(int argc, char** argv) { return browser::RunTabulon(argc, argv); }
