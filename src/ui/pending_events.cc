// GLib first: its headers use names that Qt's keywords would replace.
#include <glib.h>

#include "ui/pending_events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace kestrino {
namespace {

// Qt's GLib event loop of the main thread runs every Qt source (posted
// events, timers, sockets, the display connection) in GLib's default context.
bool loopRunsOnGlib() {
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

}  // namespace

bool eventsPending() {
  static const bool onGlib = loopRunsOnGlib();
  return !onGlib || g_main_context_pending(nullptr);
}

}  // namespace kestrino
