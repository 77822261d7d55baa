/*
 * Builds every I/O message: what failed, the path in quotes, then strerror's reason.
 */
#include "platform/io_error.h"

#include <cstring>

namespace kestrino {

std::string io_message(const std::string& what, const std::string& path, int err) {
  return what + " '" + path + "': " + std::strerror(err);
}

}  // namespace kestrino
