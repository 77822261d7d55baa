#pragma once
// Opens a file with the program the desktop registers for its content type,
// as a file explorer would. Behind an interface so tests record requests.

#include <string>

namespace kestrino {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  /// Starts the handler on `path`, handed over as one argument, and does not
  /// wait. Failures are silent: the caller has nothing to report.
  virtual void open(const std::string& path) = 0;
};

/// The desktop's default handler, found and started through GIO.
class DesktopFileOpener : public FileOpener {
 public:
  void open(const std::string& path) override;
};

}  // namespace kestrino
