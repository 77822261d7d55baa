/*
 * Makes a folder current through chdir; on failure, returns a Status carrying errno and the
 * folder's name.
 */
#include "platform/current_folder.h"

#include <unistd.h>

#include <cerrno>

#include "platform/io_error.h"

namespace kestrino {

Status enter_folder(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return Status();
  const int error = errno;
  return io_failure("Cannot enter the folder", folder, error);
}

}  // namespace kestrino
