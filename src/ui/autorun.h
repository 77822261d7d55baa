#pragma once
// A hidden switch for benchmarks and screenshots: with KESTRINO_AUTORUN set
// to "FOLDER|MASK[|words]" the window fills its fields, presses "Run" once
// the event loop runs, prints "elapsed_ms N" and quits when the run is done.

namespace kestrino {

class TForm1;

/// Arms the automatic run when the variable is set; returns whether it did.
bool arm_autorun(TForm1& form);

}  // namespace kestrino
