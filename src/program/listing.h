// Listing: the first actors in ascending id order, each with its films and, under every film, the
// film's other actors, repeats included.
#pragma once

#include <cstdint>

#include "console.h"
#include "tables.h"

void PrintGraphTo(const ActorTable& actors, const FilmTable& films, uint64_t n, Console& out);

// Lists the first n actors of the process-wide tables on standard output.
void PrintGraph(uint64_t n);
