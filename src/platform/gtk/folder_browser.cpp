/*
 * Builds a modal window with a tree of drives and folders and passes the user's choice to a
 * callback. ShowFolderBrowser fills in the drives, connects the handlers, opens the tree at the
 * start folder and returns while the window is still up. Opening a row runs Load, which replaces
 * its placeholder with the real subfolders. The buttons, Escape, closing the window and activating
 * a row all end in Answer, which destroys the window and then calls done. The handlers share one
 * Browser and keep it alive between them.
 */
#include "platform/gtk/folder_browser.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ascii.h"
#include "core/cp932.h"
#include "platform/gtk/window_frame.h"

namespace ostrel::platform::gtk {
namespace {

constexpr const char* kCaption = "フォルダの参照";
constexpr int kWidth = 320, kHeight = 360;

// kName is the UTF-8 text shown, kPath the full path in the program's own encoding, and kLoaded
// tells whether the row's folders have been read. kColumns is the number of columns.
enum Column { kName, kPath, kLoaded, kColumns };

bool IsFolder(Files& files, const std::string& path) {
  const auto attributes = files.Attributes(path.c_str());
  return attributes && attributes->folder;
}

bool IsDrive(Files& files, char letter) {
  const char root[] = {letter, ':', '\\', '\0'};
  const DriveType type = files.DriveTypeOf(root);
  return type != DriveType::NoRootDir && type != DriveType::Unknown;
}

// "C:\" + name, or "C:\a" + "\" + name.
std::string Join(const std::string& folder, std::string_view name) {
  return folder.back() == '\\' ? folder + std::string(name) : folder + "\\" + std::string(name);
}

// The state of one open browser. It borrows files and report, so both must outlive the window.
struct Browser {
  Files* files = nullptr;
  ControlReport* report = nullptr;
  std::function<void(std::optional<Text>)> done;
  std::string caption;
  GtkWidget* window = nullptr;
  GtkTreeStore* folders = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* ok = nullptr;
  GtkWidget* cancel = nullptr;
  bool answered = false;
};

// Runs when a handler is disconnected and frees that handler's share; the last share to go deletes
// the Browser.
void Forget(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Browser>*>(data); }
Browser& Of(gpointer data) { return **static_cast<std::shared_ptr<Browser>*>(data); }

// A row that shows an expander until it is opened and its folders read.
void AddFolderRow(Browser& b, GtkTreeIter* parent, const std::string& name, const std::string& path) {
  GtkTreeIter row, placeholder;
  gtk_tree_store_append(b.folders, &row, parent);
  gtk_tree_store_set(b.folders, &row, kName, name.c_str(), kPath, path.c_str(), kLoaded, FALSE, -1);
  // The empty child makes GTK draw the expander without reading the disk; Load removes it.
  gtk_tree_store_append(b.folders, &placeholder, &row);
}

std::string PathOf(Browser& b, GtkTreeIter* row) {
  // The model hands out a copy that must be freed. It is null for a placeholder, whose path was
  // never set, and comes back as an empty string.
  gchar* path = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(b.folders), row, kPath, &path, -1);
  std::string out = path != nullptr ? path : "";
  g_free(path);
  return out;
}

// Reads the folders of a row the first time it is opened.
void Load(Browser& b, GtkTreeIter* row) {
  gboolean loaded = FALSE;
  gtk_tree_model_get(GTK_TREE_MODEL(b.folders), row, kLoaded, &loaded, -1);
  if (loaded) return;
  // Set before the folder is read, so a failed List counts as loaded too: the row has then lost
  // its placeholder and stays without children, and later openings return above.
  gtk_tree_store_set(b.folders, row, kLoaded, TRUE, -1);
  GtkTreeIter child;
  while (gtk_tree_model_iter_children(GTK_TREE_MODEL(b.folders), &child, row)) {
    gtk_tree_store_remove(b.folders, &child);
  }
  const std::string folder = PathOf(b, row);
  std::vector<FolderEntry> entries;
  if (!b.files->List(folder.c_str(), entries)) return;  // a drive without its medium
  std::erase_if(entries, [](const FolderEntry& e) { return !e.folder; });
  // ASCII case is ignored, so "Apps", "bin", "Zip" come in that order and "bin" does not fall
  // behind "Zip".
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& x, const FolderEntry& y) {
    const std::string_view a = x.name.view(), c = y.name.view();
    return std::lexicographical_compare(a.begin(), a.end(), c.begin(), c.end(),
                                        [](char l, char r) { return AsciiLower(l) < AsciiLower(r); });
  });
  for (const FolderEntry& e : entries) {
    // The shown name may lose characters in the conversion, so the path is joined from the
    // original bytes and still names the folder.
    AddFolderRow(b, row, Cp932ToUtf8Lossy(e.name.view()), Join(folder, e.name.view()));
  }
}

// GTK emits this before a row expands, so the real folders are in place when it opens; FALSE lets
// the expansion go ahead.
gboolean OnTestExpand(GtkTreeView*, GtkTreeIter* row, GtkTreePath*, gpointer data) {
  Load(Of(data), row);
  return FALSE;
}

// The single way out of the browser. Once an answer is given, further calls do nothing, so done
// runs at most once. Accepting without a selected row, or with a path that Text does not take,
// leaves the window open and unanswered.
void Answer(Browser& b, bool accept) {
  if (b.answered) return;
  std::optional<Text> chosen;
  if (accept) {
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(b.view)), nullptr, &row))
      return;  // nothing chosen yet: OK waits for a folder
    const std::string path = PathOf(b, &row);
    Text text;
    if (!text.Assign(path)) return;
    chosen = text;
  }
  b.answered = true;
  if (b.report->Enabled()) b.report->Line("browser \"" + b.caption + "\" closed");
  // Destroying the window lets go of the handlers' hold on the browser.
  const auto done = std::move(b.done);
  // b may be gone after this call, so the report line is written before it and done was moved into
  // a local. The callback runs when the window is already destroyed.
  gtk_widget_destroy(b.window);
  done(chosen);
}

void OnOk(GtkButton*, gpointer data) { Answer(Of(data), true); }
void OnCancel(GtkButton*, gpointer data) { Answer(Of(data), false); }
// Takes the selected row, as OK does, and not the path passed in.
void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) { Answer(Of(data), true); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Answer(Of(data), false);
  // TRUE keeps GTK's default handler from destroying the window, which Answer has already dealt
  // with.
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Other keys are passed on, so the tree and the buttons keep their own keyboard handling.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  Answer(Of(data), false);
  return TRUE;
}

// Waits for the map event because the screen positions it reports are not settled before the
// window is on the screen.
gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  Browser& b = Of(data);
  ControlReport& report = *b.report;
  if (!report.Enabled()) return FALSE;
  report.Line("browser \"" + b.caption + "\" shown");
  GtkTreeIter row;
  if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(b.view)), nullptr, &row)) {
    report.Line("selected \"" + Cp932ToUtf8Lossy(PathOf(b, &row)) + "\"");
  }
  GtkTreeView* view = GTK_TREE_VIEW(b.view);
  GtkTreeIter drive;
  // Counts top-level rows, since RowGeometry finds a row by that index. The path "C:\" is cut to
  // "C:" for the line.
  int i = 0;
  for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(b.folders), &drive); ok;
       ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(b.folders), &drive), ++i) {
    report.Line("drive " + PathOf(b, &drive).substr(0, 2) + " " +
                ControlReport::RowGeometry(view, i, gtk_tree_view_get_column(view, 0)));
  }
  report.Line("button ok " + ControlReport::Geometry(b.ok));
  report.Line("button cancel " + ControlReport::Geometry(b.cancel));
  return FALSE;
}

// Opens the rows down to folder and selects it.
void OpenAt(Browser& b, const Text& folder) {
  // The path must be in drive form and not empty, as its first character is compared with the
  // drive rows.
  const std::string_view path = folder.view();
  GtkTreeModel* model = GTK_TREE_MODEL(b.folders);
  GtkTreeIter row;
  bool found = false;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &row); ok;
       ok = gtk_tree_model_iter_next(model, &row)) {
    if (AsciiUpper(PathOf(b, &row)[0]) == AsciiUpper(path[0])) {
      found = true;
      break;
    }
  }
  if (!found) return;
  std::size_t at = 3;  // past "C:\"
  // Takes one path component per turn: for "C:\Games\Foo", at = 3 gives "Games" and moves at to 9,
  // which gives "Foo" and moves at to 13, past the end.
  while (at < path.size()) {
    std::size_t end = at;
    // A two-byte character is stepped over whole, because its second byte can have the value of a
    // backslash and would otherwise split the name.
    while (end < path.size() && path[end] != '\\')
      end += IsCp932Lead(static_cast<unsigned char>(path[end])) ? 2 : 1;
    // A lead byte at the very end pushes end one past the size, hence the min.
    const std::string_view name = path.substr(at, std::min(end, path.size()) - at);
    at = end + 1;
    if (name.empty()) continue;
    // Until this call the row may hold just its placeholder, and the search below would find
    // nothing.
    Load(b, &row);
    GtkTreeIter child;
    bool next = false;
    for (gboolean ok = gtk_tree_model_iter_children(model, &child, &row); ok;
         ok = gtk_tree_model_iter_next(model, &child)) {
      if (EqualsIgnoringAsciiCase(NameOf(PathOf(b, &child)), name)) {
        next = true;
        break;
      }
    }
    // A missing component ends the walk, and the deepest row found so far is selected.
    if (!next) break;
    GtkTreePath* parent = gtk_tree_model_get_path(model, &row);
    // The parent must be expanded before the cursor can go to its child. The last row reached is
    // selected but not opened.
    gtk_tree_view_expand_row(GTK_TREE_VIEW(b.view), parent, FALSE);
    gtk_tree_path_free(parent);
    row = child;
  }
  GtkTreePath* selected = gtk_tree_model_get_path(model, &row);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(b.view), selected, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(b.view), selected, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(selected);
}

}  // namespace

std::optional<Text> NearestFolder(Files& files, std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !IsDrive(files, path[0])) return std::nullopt;
  std::string folder(path);
  // Drops one component at a time: with neither folder present, "C:\Games\Foo" becomes "C:\Games",
  // then "C:", which ends the loop and is turned into "C:\" below.
  while (folder.size() > 3 && !IsFolder(files, folder)) {
    const std::size_t cut = LastSeparator(folder);
    if (cut == std::string::npos) break;
    folder.resize(cut);
  }
  // The root is returned without asking whether it can be read, so a drive with no medium still
  // gives its root.
  if (folder.size() <= 3 || !IsFolder(files, folder)) folder = std::string(path.substr(0, 2)) + "\\";
  return Text::Cut(folder);
}

void ShowFolderBrowser(Files& files, ControlReport& report, GtkWindow* owner, const std::string& title,
                       const std::optional<Text>& start, std::function<void(std::optional<Text>)> done) {
  auto browser = std::make_shared<Browser>();
  Browser& b = *browser;
  b.files = &files;
  b.report = &report;
  b.done = std::move(done);
  b.caption = kCaption;

  b.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(b.window);
  gtk_window_set_title(win, kCaption);
  SetTitleBar(win, kCaption, true);
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(win, TRUE);
  gtk_window_set_resizable(win, FALSE);
  if (owner != nullptr) {
    gtk_window_set_transient_for(win, owner);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(b.window), "ostrel-browser");

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);

  b.folders = gtk_tree_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
  // Drives are added in letter order with their folders unread.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (IsDrive(files, letter))
      AddFolderRow(b, nullptr, std::string(1, letter) + ":", std::string(1, letter) + ":\\");
  }
  b.view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(b.folders));
  g_object_unref(b.folders);  // the view holds it
  GtkTreeView* view = GTK_TREE_VIEW(b.view);
  gtk_tree_view_set_headers_visible(view, FALSE);
  gtk_tree_view_set_enable_search(view, FALSE);
  gtk_tree_view_append_column(view, gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(),
                                                                             "text", kName, nullptr));
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), b.view);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  b.ok = gtk_button_new_with_label("OK");
  b.cancel = gtk_button_new_with_label("キャンセル");
  for (GtkWidget* button : {b.ok, b.cancel}) {
    gtk_widget_set_size_request(button, kBoxButtonWidth, kBoxButtonHeight);
    gtk_container_add(GTK_CONTAINER(buttons), button);
  }
  // A button must be able to be the default before the window accepts it as such.
  gtk_widget_set_can_default(b.ok, TRUE);
  gtk_window_set_default(win, b.ok);
  gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(b.window), box);
  gtk_window_set_default_size(win, kWidth, kHeight);
  // A window that cannot be resized shrinks to what its contents ask for, so the size is requested
  // as a minimum too.
  gtk_widget_set_size_request(b.window, kWidth, kHeight);

  const auto connect = [&](gpointer instance, const char* signal, GCallback handler) {
    // Every connection gets its own heap-allocated share of the browser, freed by Forget; these
    // keep it alive after this function returns.
    g_signal_connect_data(instance, signal, handler, new std::shared_ptr<Browser>(browser), &Forget,
                          GConnectFlags{});
  };
  connect(b.view, "test-expand-row", G_CALLBACK(&OnTestExpand));
  connect(b.view, "row-activated", G_CALLBACK(&OnRowActivated));
  connect(b.ok, "clicked", G_CALLBACK(&OnOk));
  connect(b.cancel, "clicked", G_CALLBACK(&OnCancel));
  connect(b.window, "delete-event", G_CALLBACK(&OnDelete));
  connect(b.window, "key-press-event", G_CALLBACK(&OnKey));
  connect(b.window, "map-event", G_CALLBACK(&OnMapped));

  // Done before the window is shown, so that the report written on mapping includes the selected
  // folder.
  if (start) OpenAt(b, *start);
  gtk_widget_show_all(b.window);
  gtk_widget_grab_focus(b.view);
}

}  // namespace ostrel::platform::gtk
