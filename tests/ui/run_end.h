#pragma once
// "Run" returns at once while the run goes on beside the event loop: tests
// that look at a finished run wait for its end.

#include <QEventLoop>
#include <QObject>

#include "ui/unit1.h"

namespace kestrino {

inline void waitForRunEnd(TForm1& form) {
  if (!form.running()) return;
  QEventLoop loop;
  QObject::connect(&form, &TForm1::runFinished, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace kestrino
