#pragma once
// How many processors this process may run on.

namespace kestrino {

/// The processors in this process's affinity mask (taskset, cgroups' cpusets
/// and the like narrow it), at least 1.
unsigned available_processors();

}  // namespace kestrino
