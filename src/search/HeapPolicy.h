#pragma once

// How the search's memory goes back to the system. Rows come in bursts (a
// big file gives megabytes of them at once) on several worker threads,
// each with a heap of its own; left to itself, each heap keeps its peak.
// Both calls do nothing where the C library offers no such control.
namespace tessaly {

// Rows buffered at once (a megabyte of them) from which, once they are
// taken, the heaps are trimmed.
inline constexpr long long kTrimAfterRows = 128 * 1024;

// Blocks of a megabyte and more are mapped for themselves and unmapped when
// freed. Called before a run's workers start; the first call decides.
void MapBigBlocksApart();

// Free room in every heap goes back to the system.
void GiveBackFreeMemory();

}  // namespace tessaly
