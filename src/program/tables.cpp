// The program's process-wide tables.
#include "tables.h"

ActorTable A;
FilmTable F;
// Starts at -1, so the id range 0..MAX_ACTOR_ID is empty until raised.
int32_t MAX_ACTOR_ID = -1;

int32_t FindActor(std::string name) { return A.FindByName(name); }
int32_t FindFilm(std::string name) { return F.FindByName(name); }
