#!/usr/bin/python3
"""Asks a window over the accessibility bus for a text field's text every
40 ms, as a screen reader or a test robot does, listening to the events
named, and prints the slowest answer: "calls N worst_ms W at_s S".

    atspi_poll.py APP_NAME FIELD_NAME SECONDS [EVENT...]
"""
import sys, time, pyatspi
from gi.repository import GLib
app_name, field_name, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
listen = sys.argv[4:] 
def find_app():
    desk = pyatspi.Registry.getDesktop(0)
    for a in desk:
        if a is not None and a.name == app_name:
            return a
def find(node, name):
    try:
        if node.name == name and node.getRole() == pyatspi.ROLE_TEXT: return node
        for c in node:
            r = find(c, name)
            if r is not None: return r
    except Exception: pass
deadline = time.time() + 30
field = None
while field is None and time.time() < deadline:
    app = find_app()
    if app is not None: field = find(app, field_name)
    if field is None: time.sleep(0.1)
if field is None: sys.exit("no field")
events = [0]
def on_event(e): events[0] += 1
for kind in listen: pyatspi.Registry.registerEventListener(on_event, kind)
print("found", file=sys.stderr, flush=True)
st = {"start": time.time(), "worst": 0, "at": 0, "n": 0, "text": ""}
def poll():
    t0 = time.time()
    try:
        st["text"] = field.queryText().getText(0, -1)
    except Exception:
        pyatspi.Registry.stop(); return False
    dt = time.time() - t0
    st["n"] += 1
    if dt > st["worst"]: st["worst"], st["at"] = dt, t0 - st["start"]
    if t0 - st["start"] > seconds:
        pyatspi.Registry.stop(); return False
    return True
GLib.timeout_add(40, poll)
pyatspi.Registry.start()
print("calls %d worst_ms %.1f at_s %.2f events %d last %s" % (st["n"], st["worst"]*1000, st["at"], events[0], st["text"]), flush=True)
