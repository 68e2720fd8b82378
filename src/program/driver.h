// The program driver: runs the stages in order on the fixed paths and the process-wide tables.
#pragma once

#include <span>

#include "console.h"
#include "tables.h"

// Prints the two count lines.
void PrintCounts(const FilmTable& films, const ActorTable& actors, Console& out);
// Prints the banner line and the empty line after it.
void PrintBanner(Console& out);

// Runs the whole job on the fixed paths and the process-wide tables; returns the exit status.
// `arguments` are the command line's, after the program's name: --help or -h prints the usage
// instead, and any other argument is ignored with a line on standard error.
int RunProgram(std::span<char* const> arguments);
