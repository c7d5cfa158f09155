/*
 * Shows the desktop's native file chooser for a request and blocks until the user answers. The
 * request's kind selects the action, the accept label and whether several files may be chosen;
 * name, folder and filters are applied before the dialog runs. Accepted files come back as entries
 * holding a path or a URI, while cancelling or having no display yields no entries.
 */
#include <gtk/gtk.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

DialogAnswer GtkFileDialogs::show(const FileDialogRequest& req) {
  if (!gdk_display_get_default()) return std::nullopt;
  using Kind = FileDialogRequest::Kind;
  GtkFileChooserAction action = req.kind == Kind::Save         ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : req.kind == Kind::OpenFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dlg = gtk_file_chooser_native_new(req.title.c_str(), nullptr, action,
                                                          req.kind == Kind::Save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dlg);
  gtk_file_chooser_set_select_multiple(chooser, req.kind == Kind::OpenFiles);
  if (req.kind == Kind::Save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // GTK accepts a suggested name only in the save and create-folder modes.
    if (!req.default_name.empty()) gtk_file_chooser_set_current_name(chooser, req.default_name.c_str());
  }
  if (!req.start_dir.empty()) gtk_file_chooser_set_current_folder(chooser, req.start_dir.c_str());
  for (const auto& f : req.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions come without a dot: "txt" becomes the pattern "*.txt".
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    for (const auto& type : f.mime_types) gtk_file_filter_add_mime_type(filter, type.c_str());
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  DialogAnswer answer;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    std::vector<DialogEntry> entries;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* it = files; it; it = it->next) {
      auto* file = G_FILE(it->data);
      // A file without a local path gives null here and is reported by its URI, with the flag
      // false.
      if (gchar* path = g_file_get_path(file)) {
        entries.push_back({path, true});
        g_free(path);
      } else {
        gchar* uri = g_file_get_uri(file);
        entries.push_back({uri ? uri : "", false});
        g_free(uri);
      }
    }
    // Releases both the list and the reference held on each file.
    g_slist_free_full(files, g_object_unref);
    answer = std::move(entries);
  }
  g_object_unref(dlg);
  return answer;
}

}  // namespace norlet::platform::linux_desktop
