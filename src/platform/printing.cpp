/*
 * Lays out plain text in a monospaced font over pages and prints it with GTK's print operation,
 * either through the print dialog or as a direct PDF export. runOperation builds a TextPages from
 * the text, connects beginPrint and drawPage to the operation with that object as their user data,
 * and runs the operation modally. beginPrint chooses a font size from the widest line, wraps the
 * text to the page width and splits the layout lines into pages by their heights. drawPage then
 * draws each page's lines, shifted up by that page's top. The settings from a confirmed print
 * dialog are kept for later dialogs; exports neither read nor update them.
 */
#include "platform/printing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/dialog_owner.h"
#include "platform/gtk_dialogs.h"

namespace Platform {
namespace {

// The font shrinks so that the widest line fits the page, between these sizes (points); longer
// lines wrap.
constexpr double kLargestFontSize = 10.0;
constexpr double kSmallestFontSize = 5.0;
// Tab stops fall every kTabColumns columns when widestLineColumns measures a line.
constexpr int kTabColumns = 8;

// When this holds a function, printText calls it instead of showing the dialog; exportTextToPdf
// never uses it.
TextPrinter replacementPrinter;
// The settings chosen in the last confirmed print dialog of the run.
GtkPrintSettings* sharedSettings = nullptr;

// The text without the blanks at the ends of its lines: they are invisible, but Pango would wrap
// a line at them (a centred title is padded on both sides).
std::string withoutTrailingBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    // The last piece, after the final newline or in text with none, ends the loop, so a trailing
    // newline leaves an empty last line that the output keeps.
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // For an empty or all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(" \t") + 1);
    out += line;
    if (end == std::string::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

// Columns of the widest line, tabs running to the next tab stop.
int widestLineColumns(const std::string& text) {
  int widest = 0;
  int columns = 0;
  for (const char ch : text) {
    if (ch == '\n') {
      columns = 0;
    } else if (ch == '\t') {
      // Advances to the next multiple of kTabColumns: from column 3 a tab reaches 8, and from
      // column 8 it reaches 16.
      columns = (columns / kTabColumns + 1) * kTabColumns;
    } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {  // one column per UTF-8 character
      ++columns;
    }
    // Taken after every character, so the last line counts even without a trailing newline.
    widest = std::max(widest, columns);
  }
  return widest;
}

// The text laid out for the print context, with the first line of every page.
struct TextPages {
  std::string text;
  // Created in beginPrint and released by the destructor, which is why copying is deleted.
  PangoLayout* layout = nullptr;
  std::vector<double> baselines;  // of every line, from the top of the whole text
  // pageFirstLine[p] is the index of the first layout line on page p, and pageTop[p] is that
  // line's top; both vectors start with one entry and grow together.
  std::vector<int> pageFirstLine;
  std::vector<double> pageTop;

  explicit TextPages(const std::string& t) : text(withoutTrailingBlanks(t)) {}
  ~TextPages() {
    if (layout != nullptr) g_object_unref(layout);
  }
  TextPages(const TextPages&) = delete;
  TextPages& operator=(const TextPages&) = delete;
};

// Measures an "M" at the largest size, then scales the size so that `columns` of them span the
// page width, taking width as proportional to size. For example, an M 6 points wide at 10 points,
// on a 480-point page with 100 columns, gives 10 × 480 / 600 = 8 points. The layout is left
// holding "M"; beginPrint sets the real text afterwards.
double fittingFontSize(PangoLayout* layout, PangoFontDescription* font, double pageWidth, int columns) {
  pango_font_description_set_size(font, static_cast<int>(kLargestFontSize * PANGO_SCALE));
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "M", -1);
  int charWidth = 0;
  pango_layout_get_size(layout, &charWidth, nullptr);
  // Empty text (0 columns) or a glyph with no width keeps the largest size, which also avoids a
  // division by zero.
  if (columns <= 0 || charWidth <= 0) return kLargestFontSize;
  const double fitting = kLargestFontSize * pageWidth * PANGO_SCALE / (static_cast<double>(charWidth) * columns);
  return std::clamp(fitting, kSmallestFontSize, kLargestFontSize);
}

void beginPrint(GtkPrintOperation* operation, GtkPrintContext* context, gpointer user) {
  auto* pages = static_cast<TextPages*>(user);
  const double width = gtk_print_context_get_width(context);
  const double height = gtk_print_context_get_height(context);

  // Owned by pages and released in its destructor, after every page has been drawn.
  pages->layout = gtk_print_context_create_pango_layout(context);
  PangoFontDescription* font = pango_font_description_from_string("Monospace");
  const double size = fittingFontSize(pages->layout, font, width, widestLineColumns(pages->text));
  pango_font_description_set_size(font, static_cast<int>(size * PANGO_SCALE));
  pango_layout_set_font_description(pages->layout, font);
  pango_font_description_free(font);
  // Wrapping at the page width can turn one text line into several layout lines, so the page split
  // below counts layout lines.
  pango_layout_set_width(pages->layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(pages->layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(pages->layout, pages->text.c_str(), static_cast<int>(pages->text.size()));

  pages->pageFirstLine = {0};
  pages->pageTop = {0.0};
  PangoLayoutIter* line = pango_layout_get_iter(pages->layout);
  int index = 0;
  do {
    PangoRectangle extent;
    pango_layout_iter_get_line_extents(line, nullptr, &extent);
    const double top = static_cast<double>(extent.y) / PANGO_SCALE;
    const double bottom = static_cast<double>(extent.y + extent.height) / PANGO_SCALE;
    if (bottom - pages->pageTop.back() > height && index > pages->pageFirstLine.back()) {
      pages->pageFirstLine.push_back(index);
      pages->pageTop.push_back(top);
    }
    pages->baselines.push_back(static_cast<double>(pango_layout_iter_get_baseline(line)) / PANGO_SCALE);
    ++index;
  } while (pango_layout_iter_next_line(line));
  pango_layout_iter_free(line);

  // This count decides which page numbers GTK passes to drawPage.
  gtk_print_operation_set_n_pages(operation, static_cast<int>(pages->pageFirstLine.size()));
}

void drawPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer user) {
  const auto* pages = static_cast<const TextPages*>(user);
  const auto p = static_cast<std::size_t>(page);
  // A page number past the split draws nothing.
  if (p >= pages->pageFirstLine.size()) return;
  // A page's lines run up to the next page's first line, or to the last line on the final page.
  const int end =
      p + 1 < pages->pageFirstLine.size() ? pages->pageFirstLine[p + 1] : static_cast<int>(pages->baselines.size());

  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  for (int i = pages->pageFirstLine[p]; i < end; ++i) {
    // Subtracting the page's top puts the first line of every page at the top of the printable
    // area.
    cairo_move_to(cr, 0.0, pages->baselines[static_cast<std::size_t>(i)] - pages->pageTop[p]);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(pages->layout, i));
  }
}

// The handlers keep a pointer to the local pages; gtk_print_operation_run returns only when the
// operation has ended, so that pointer stays valid while they use it.
PrintOutcome runOperation(const std::string& text, const std::string& jobName, GtkPrintOperationAction action,
                          const std::string& exportPath) {
  if (!ensureGtk()) return {PrintResult::Error, "Cannot print: no display"};

  TextPages pages(text);
  GtkPrintOperation* operation = gtk_print_operation_new();
  gtk_print_operation_set_job_name(operation, jobName.c_str());
  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  if (action == GTK_PRINT_OPERATION_ACTION_EXPORT) {
    gtk_print_operation_set_export_filename(operation, exportPath.c_str());
  } else if (sharedSettings != nullptr) {
    gtk_print_operation_set_print_settings(operation, sharedSettings);
  }
  g_signal_connect(operation, "begin-print", G_CALLBACK(beginPrint), &pages);
  g_signal_connect(operation, "draw-page", G_CALLBACK(drawPage), &pages);

  GError* error = nullptr;
  const DialogOverOwner overOwner;  // over the main window; a request to close the application cancels it
  const GtkPrintOperationResult result = gtk_print_operation_run(operation, action, nullptr, &error);
  PrintOutcome outcome;
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    // GTK's message is copied into the outcome before the error is freed below.
    outcome = {PrintResult::Error, error != nullptr ? error->message : "Printing failed"};
  } else if (result == GTK_PRINT_OPERATION_RESULT_CANCEL) {
    outcome = {PrintResult::Cancelled, ""};
  } else {
    // APPLY and IN_PROGRESS both land here and count as printed.
    outcome = {PrintResult::Printed, ""};
    GtkPrintSettings* chosen = gtk_print_operation_get_print_settings(operation);
    if (action == GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG && chosen != nullptr) {
      // The new settings get a reference of their own before the operation is released, and the
      // previous settings are released, so one reference is kept.
      if (sharedSettings != nullptr) g_object_unref(sharedSettings);
      sharedSettings = GTK_PRINT_SETTINGS(g_object_ref(chosen));
    }
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(operation);
  flushGtkEvents();
  return outcome;
}

}  // namespace

PrintOutcome printText(const std::string& text, const std::string& jobName) {
  // A replacement takes over only the dialog path; the PDF export still goes through GTK.
  if (replacementPrinter) return replacementPrinter(text, jobName);
  return runOperation(text, jobName, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, "");
}

PrintOutcome exportTextToPdf(const std::string& text, const std::string& jobName, const std::string& pdfPath) {
  return runOperation(text, jobName, GTK_PRINT_OPERATION_ACTION_EXPORT, pdfPath);
}

// Moving in an empty function restores the GTK dialog, because printText tests the function before
// calling it.
void setTextPrinter(TextPrinter replacement) { replacementPrinter = std::move(replacement); }

}  // namespace Platform
