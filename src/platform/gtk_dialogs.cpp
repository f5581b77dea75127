#include "platform/gtk_dialogs.h"

#include <sstream>

#include <gtk/gtk.h>

#include "platform/chooser_folder.h"
#include "platform/dialog_owner.h"

namespace Platform {
namespace {

GtkDialogs gtkDialogs;
Dialogs* current = nullptr;
// Shared by every chooser, so each opens where the user last went (GTK would show "Recent").
ChooserFolder chooserFolder;

void addFilters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    std::stringstream extensions(f.extensions);
    std::string ext;
    while (std::getline(extensions, ext, ',')) {
      if (!ext.empty()) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Runs `dialog` modally over the main window; a request to close the application cancels it.
int runDialog(GtkWidget* dialog) {
  const DialogOverOwner overOwner;
  return gtk_dialog_run(GTK_DIALOG(dialog));
}

// Keeps the folder chooser from accepting a folder that does not exist. GTK makes the folder that
// the user types, before it answers, when it does not exist; this handler of the accept button
// (which Return in the typed location clicks too) runs before the dialog sees the click, refuses
// such a folder with a message and leaves the chooser open.
void refuseMissingFolder(GtkButton* accept, gpointer chooser) {
  GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
  if (chosen == nullptr) return;
  if (g_file_query_file_type(chosen, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_UNKNOWN) {
    g_signal_stop_emission_by_name(accept, "clicked");
    gchar* name = g_file_get_parse_name(chosen);
    GtkWidget* refusal = gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                GTK_BUTTONS_OK, "The folder %s does not exist", name);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(refusal), "%s",
                                             "Choose a folder that exists: none is created.");
    g_free(name);
    gtk_dialog_run(GTK_DIALOG(refusal));
    gtk_widget_destroy(refusal);
  }
  g_object_unref(chosen);
}

PathChoice runChooser(const char* title, GtkFileChooserAction action, const char* acceptLabel,
                      const std::vector<DialogFilter>& filters, const std::string& defaultName) {
  if (!ensureGtk()) return {DialogResult::Error, "", "Cannot open a dialog: no display"};
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  GtkWidget* accept = gtk_button_new_with_mnemonic(acceptLabel);
  if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    // Choosing a recording makes nothing: no "Create Folder" button, and a typed folder must exist.
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    g_signal_connect(accept, "clicked", G_CALLBACK(refuseMissingFolder), dialog);  // before the dialog's handler
  }
  gtk_widget_set_can_default(accept, TRUE);
  gtk_widget_show(accept);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), accept, GTK_RESPONSE_ACCEPT);
  addFilters(chooser, filters);
  const std::string startFolder = chooserFolder.startFolder();
  if (!startFolder.empty()) gtk_file_chooser_set_current_folder(chooser, startFolder.c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
  }
  PathChoice choice;
  if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      choice.path = name;
      g_free(name);
    }
    choice.result = choice.path.empty() ? DialogResult::Cancel : DialogResult::Okay;
    if (choice.result == DialogResult::Okay) chooserFolder.remember(choice.path);
  }
  gtk_widget_destroy(dialog);
  flushGtkEvents();
  return choice;
}

}  // namespace

bool ensureGtk() {
  static const bool ready = [] {
    // GTK would switch the whole C locale to the user's: with a decimal comma, the numbers the
    // interface formats and parses would change.
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  return ready;
}

void flushGtkEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

PathChoice GtkDialogs::pickFolder() {
  return runChooser("Open", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", {}, "");
}

PathChoice GtkDialogs::openFile(const std::vector<DialogFilter>& filters) {
  return runChooser("Open", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", filters, "");
}

PathChoice GtkDialogs::saveFile(const std::vector<DialogFilter>& filters, const std::string& defaultName) {
  return runChooser("Save", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", filters, defaultName);
}

void GtkDialogs::alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
                       const std::string& informativeText) {
  if (!ensureGtk()) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informativeText.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), alternateButton.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), defaultButton.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  runDialog(dialog);
  gtk_widget_destroy(dialog);
  flushGtkEvents();
}

Dialogs& dialogs() { return current != nullptr ? *current : gtkDialogs; }

void setDialogs(Dialogs* replacement) { current = replacement; }

}  // namespace Platform
