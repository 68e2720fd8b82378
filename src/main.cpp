// Entry point: ranks the actors of the film database in the working directory's fixed paths.
#include "driver.h"

int main() { return RunProgram(); }
