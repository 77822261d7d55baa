#pragma once
// Opens a file with the program the desktop registers for its content type,
// as a file explorer would. Behind an interface so tests record requests.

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
