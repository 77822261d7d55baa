#pragma once
// Whether the event loop has anything to deliver right now, without
// delivering it. A run asks before letting events through, so that it
// brings its display up to date only when some handler could look at it.

namespace kestrino {

/// True when an event, timer or posted call waits, and whenever that cannot
/// be told (an event loop other than GLib's): never a false "no".
bool eventsPending();

}  // namespace kestrino
