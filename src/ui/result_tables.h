#pragma once

#include <string>

#include "core/pipeline_data.h"

namespace UI {

// The table "J1", "J2", "dJ" of the recording's J-coupling pairs, in the panel "J-Coupiling".
void drawJCouplingTable(const PipelineData& data);

// The table of the SVM and the Euclidean match, in the panel "Molecule match result"; when the two
// disagree the SVM row is red and the Euclidean row green.
void showMatchResults(const PipelineData& data);

// A value as exactly six characters of its std::to_string text (cut, not rounded): 12.345678 reads
// 12.345, 123456.0 reads 123456; short texts (infinities, not-a-number) end in "." and are padded
// with spaces.
std::string couplingCellText(float value);

}  // namespace UI
