#pragma once
// The program's entry: the platform's own `main` turns the arguments into UTF-8 once, sets up the
// standard output and error, and calls kestruneMain.

// Runs the command line; argv[1..argc-1] are UTF-8. Returns the exit code.
int kestruneMain(int argc, char** argv);
