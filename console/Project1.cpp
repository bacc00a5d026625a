// Program entry. The console takes no arguments and reads no files.
#include "Entry.h"

int main(int argc, char** argv) { return RunConsole(argc, argv); }
