#pragma once

#include <complex>
#include <utility>
#include <vector>

#include <armadillo>

#include "core/pipeline_data.h"
#include "core/settings.h"
#include "core/spectrum.h"

// The processing stages: static operations that turn signals into spectra and spectra into
// results. Stages that depend on settings take them as an argument (the running job's working
// copy), never from the application's global settings.
class Processor {
 public:
  // --- Preprocessing, phase correction, signal operations ---

  // --- Conditioning, wavelet stage, peaks, J-couplings, similarity ---
};
