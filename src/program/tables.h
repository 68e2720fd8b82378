// The program's process-wide tables and limits: the actor and film tables that the loading stages
// fill and every later stage reads, and the fixed counts of the listing, the rankings and their
// workers.
#pragma once

#include <cstdint>
#include <string>

#include "core.h"
#include "ranking_list.h"
#include "scores.h"

// The engine's names that the program's stages use.
using actor_centrality::ActorTable;
using actor_centrality::DenseIndex;
using actor_centrality::FilmTable;
using actor_centrality::Measure;
using actor_centrality::RankingList;
using actor_centrality::ScoredActor;

inline constexpr uint64_t LISTING_COUNT = 3;
inline constexpr uint64_t TOP_K = 100;
inline constexpr int32_t WORKER_COUNT = 12;

extern ActorTable A;
extern FilmTable F;
extern int32_t MAX_ACTOR_ID;

int32_t FindActor(std::string name);
int32_t FindFilm(std::string name);
