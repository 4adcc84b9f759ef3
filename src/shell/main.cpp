#include "shell/commands.h"

int main(int, char**) { return 0; }
