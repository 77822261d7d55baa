#pragma once
// How many processors this process may run on.

namespace kestrino {

/// The processors in this process's affinity mask (taskset, cgroups' cpusets
/// and the like narrow it), at least 1.
unsigned available_processors();

/// Lowers the calling thread's priority a little, and that of the threads
/// it starts later: a thread that must answer at once (an event loop) then
/// gets a processor before them. Best effort: a failure changes nothing.
void give_way_to_other_threads();

}  // namespace kestrino
