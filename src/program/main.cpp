// Entry point: ranks the actors of the film database in the working directory's fixed paths.
#include "driver.h"

int main(int argc, char** argv) { return RunProgram({argv + 1, static_cast<size_t>(argc - 1)}); }
