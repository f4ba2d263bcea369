#pragma once
// kalder-random-mpi on any grid: the perturbed model on padded FFT grids, as kalder-cli random
// makes it on one machine (BuildPerturbation, WritePerturbedModel, PerturbationReport).

#include "distributed/MpiWorld.h"
#include "distributed/RandomMpiOptions.h"

#include <cstdint>

// Makes and writes the model of options o with the seed every rank agreed on; returns the exit
// status (0 done or a dry run, 1 the model could not be made or written, 2 an unusable output
// or background table), the same on every rank.
int SynthesisePadded(const RandomMpiOptions& o, std::uint32_t seed, const World& w);
