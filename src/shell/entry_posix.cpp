// Linux: arguments and output are UTF-8 bytes already.
#include "shell/entry.h"

int main(int argc, char** argv) { return kestruneMain(argc, argv); }
