// The desktop's default programs, found and started through GIO. GIO is
// included here only, never from a header, so the Qt code that includes
// these headers does not meet GLib's macros.
#include <gio/gio.h>

#include <memory>

#include "platform/associated_program.h"
#include "platform/file_opener.h"

namespace kestrino {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;
using GAppPtr = std::unique_ptr<GAppInfo, GObjectDeleter>;
using GFilePtr = std::unique_ptr<GFile, GObjectDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// The file goes over as a GFile, never through a shell or a command line:
// GIO puts it in for the Exec line's field code, as a path or a URI, and a
// relative name becomes absolute, so it can never pass for an option.
Status launch_default_for(const char* content_type, GFile* file, const std::string& path) {
  const GAppPtr app(g_app_info_get_default_for_type(content_type, FALSE));
  if (!app) return Status::failure(0, "no program opens '" + path + "'");
  GList files = {file, nullptr, nullptr};
  GError* raw_error = nullptr;
  if (g_app_info_launch(app.get(), &files, nullptr, &raw_error)) return Status();
  const GErrorPtr error(raw_error);
  return Status::failure(0, "cannot start the program for '" + path + "': " +
                                (error ? error->message : "unknown error"));
}

// The content type from the file itself when it can be read, else guessed
// from its name (a file removed since the run still has one).
GText content_type_of(GFile* file, const std::string& path) {
  const std::unique_ptr<GFileInfo, GObjectDeleter> info(g_file_query_info(
      file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type != nullptr) return GText(g_strdup(type));
  return GText(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
}

// Only a certain guess counts: an unknown extension must not fall back to a
// generic type whose default program would then be offered.
GText content_type_of_extension(const std::string& extension) {
  if (extension.size() < 2 || extension[0] != '.' || extension.find('/') != std::string::npos) return nullptr;
  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(("file" + extension).c_str(), nullptr, 0, &uncertain));
  if (uncertain) return nullptr;
  return type;
}

}  // namespace

Status DesktopFileOpener::open(const std::string& path) {
  const GFilePtr file(g_file_new_for_path(path.c_str()));
  const GText type = content_type_of(file.get(), path);
  if (!type) return Status::failure(0, "no program opens '" + path + "'");
  return launch_default_for(type.get(), file.get(), path);
}

std::optional<AssociatedProgram> DesktopAssociatedPrograms::program_for_extension(
    const std::string& extension) {
  const GText type = content_type_of_extension(extension);
  if (!type) return std::nullopt;
  if (!GAppPtr(g_app_info_get_default_for_type(type.get(), FALSE))) return std::nullopt;
  const GText description(g_content_type_get_description(type.get()));
  AssociatedProgram program{type.get(), description ? description.get() : ""};
  if (program.file_kind.empty()) program.file_kind = program.content_type;
  return program;
}

Status DesktopAssociatedPrograms::launch(const AssociatedProgram& program, const std::string& path) {
  const GFilePtr file(g_file_new_for_path(path.c_str()));
  return launch_default_for(program.content_type.c_str(), file.get(), path);
}

}  // namespace kestrino
