#pragma once

#include <string>
#include <vector>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"

namespace UI {

// State of the add-to-database window; it survives the window's closing.
extern std::vector<std::string> m_AllMoleculesTitles;  // titles of the database
extern bool m_trigUpdateMoleculeList;                  // the titles must be read again
extern bool m_AddNewMolecule;                          // the title is typed, not chosen
extern char moleculeName[2048];                        // the typed title
extern char m_Current_molecule[2048];                  // the chosen existing title
// Why the last "Add" stored nothing (a refusal or a database failure), shown in the window until
// "Add" succeeds or the window is left.
extern std::string m_AddMoleculeError;

// The window that stores the recording `data` in `db` under a typed new title or a chosen existing
// one; drawn every frame of UI::mode 2. "Add" and "Cancel" (or Escape) return to UI::mode 0. "Add"
// stores a typed title without the blanks around it (a chosen title as it is stored), and refuses a
// blank title, a record without a recording and a recording without J-coupling pairs or with a
// pair that is not finite; the refusal, like a database failure, is shown in the window, which
// then stays open. A database file that could not be opened is tried again at each opening of the
// window and at "Add"; while it still cannot be opened, the titles and "Add" fail with the error,
// which names the file, and nothing is stored. The stored titles are read on the worker queue
// when the window opens (the window keeps drawing meanwhile, and says so where the titles go);
// a read that fails says why in the window.
void showMoleculeSavePopup(DBManager& db, const PipelineData& data);

}  // namespace UI
