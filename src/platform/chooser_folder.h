#pragma once

#include <string>

namespace Platform {

// Where the file and folder choosers open: the folder that holds the last chosen file or folder,
// or the working directory before the first choice and once that folder is gone.
class ChooserFolder {
 public:
  std::string startFolder() const;
  // A file or folder the user chose.
  void remember(const std::string& chosenPath);

 private:
  std::string lastFolder_;
};

}  // namespace Platform
