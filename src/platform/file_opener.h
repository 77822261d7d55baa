#pragma once
// Hands a file to whatever the desktop opens it with (a browser for the
// report, a viewer for a scanned entry), as a file manager does on a double
// click. Behind an interface so tests record the requests.

#include <string>

#include "platform/status.h"

namespace kestrino {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  /// Starts the handler on `path`, handed over as one file, and does not
  /// wait for it. Fails when the desktop has no handler or it cannot start.
  virtual Status open(const std::string& path) = 0;
};

/// The desktop's default handler, found and started through GIO.
class DesktopFileOpener : public FileOpener {
 public:
  Status open(const std::string& path) override;
};

}  // namespace kestrino
