#include <gio/gio.h>

#include "platform/file_opener.h"

namespace kestrino {
namespace {

// The content type from the file itself when it can be read, else guessed
// from its name (a file removed since the run still has one).
gchar* content_type_of(GFile* file, const std::string& path) {
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (info != nullptr) {
    const char* type = g_file_info_get_content_type(info);
    gchar* copy = type != nullptr ? g_strdup(type) : nullptr;
    g_object_unref(info);
    if (copy != nullptr) return copy;
  }
  return g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
}

}  // namespace

void DesktopFileOpener::open(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* type = content_type_of(file, path);
  GAppInfo* app = type != nullptr ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
  if (app != nullptr) {
    // The file goes over as a GFile, so no shell or command line ever sees it.
    GList files = {file, nullptr, nullptr};
    g_app_info_launch(app, &files, nullptr, nullptr);
    g_object_unref(app);
  }
  g_free(type);
  g_object_unref(file);
}

}  // namespace kestrino
