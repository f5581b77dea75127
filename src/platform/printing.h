#pragma once

#include <functional>
#include <string>

namespace Platform {

enum class PrintResult { Printed, Cancelled, Error };

// What a print request ended with; on Error the error's text.
struct PrintOutcome {
  PrintResult result = PrintResult::Cancelled;
  std::string error;
};

// Shows GTK's print dialog for `text`, laid out as plain monospaced text over as many pages as it
// needs, and prints it (or saves it as a PDF, from the dialog) when the user confirms. The print
// settings chosen in the dialog are kept for the next print of the run. Main thread only.
PrintOutcome printText(const std::string& text, const std::string& jobName);

// Writes `text`, laid out as printText does, to the PDF file `pdfPath` without showing a dialog.
PrintOutcome exportTextToPdf(const std::string& text, const std::string& jobName, const std::string& pdfPath);

// Replaces the print dialog of printText (tests install a stub); an empty function restores it.
using TextPrinter = std::function<PrintOutcome(const std::string& text, const std::string& jobName)>;
void setTextPrinter(TextPrinter replacement);

}  // namespace Platform
