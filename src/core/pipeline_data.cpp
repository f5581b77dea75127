#include "core/pipeline_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/basic_archive.hpp>
#include <fmt/format.h>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"
#include "core/frequency_axis.h"
#include "core/processed_file_error.h"
#include "core/regular_file.h"

namespace {

// The archive's library version after its signature: a number and a zero byte. The archive reads
// it without checking the end of the file, and would take a file cut right before it for one of a
// newer library.
constexpr std::size_t kLibraryVersionBytes = 2;

// Reads the archive's leading signature (its length, then its text) and puts the stream back, so
// that a file of another kind fails before the archive reads a length from it. A file that is
// empty or begins with other bytes is not a processed-data file; one that ends inside the
// signature or the library version after it is a truncated one (the input stream error).
void requireArchiveSignature(std::istream& file, const std::string& path) {
  const std::string signature = boost::archive::BOOST_ARCHIVE_SIGNATURE();
  const std::uint64_t signatureLength = signature.size();
  std::string expected(sizeof(signatureLength), '\0');
  std::memcpy(expected.data(), &signatureLength, sizeof(signatureLength));
  expected += signature;

  std::string head(expected.size() + kLibraryVersionBytes, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  const auto count = static_cast<std::size_t>(file.gcount());
  const std::size_t compared = std::min(count, expected.size());
  if (count == 0 || head.compare(0, compared, expected, 0, compared) != 0) {
    throw ProcessedFileError(boost::archive::archive_exception::invalid_signature,
                             fmt::format("{} is not a Quor NMR processed-data file (.qnmr)", path));
  }
  if (count < head.size()) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  }
  file.seekg(0);
}

// The refusal of a file whose record no recording could have given.
ProcessedFileError damaged(const std::string& path, const std::string& fault) {
  return ProcessedFileError(boost::archive::archive_exception::other_exception,
                            fmt::format("{} is damaged: {}; open its recording and save it again", path, fault));
}

// The plots, the node editor and a re-analysis read a spectrum's values and frequencies pairwise:
// a record whose spectrum has more of one than of the other is damaged.
void requireWholeSpectra(const PipelineData& record, const std::string& path) {
  for (const auto& [member, name] : kStoredSpectra) {
    const Spectrum& spectrum = record.*member;
    if (spectrum.values.size() != spectrum.freqs.size()) {
      throw damaged(path, fmt::format("its {} has {} values for {} frequencies", name, spectrum.values.size(),
                                      spectrum.freqs.size()));
    }
  }
}

// The weight function is computed on the frequencies of the line-free spectrum, one value each.
void requireWeightPerPoint(const PipelineData& record, const std::string& path) {
  if (record.weightFunction.size() != record.lineFreeSpectrum.size()) {
    throw damaged(path, fmt::format("its weight function has {} values for the {} points of its line-free spectrum",
                                    record.weightFunction.size(), record.lineFreeSpectrum.size()));
  }
}

// Each pair is two peaks of a stored spectrum, so a list has fewer pairs than a spectrum has
// points; `atLeast` allows that many pairs whatever the spectra hold.
void requirePairs(const JCouplingList& pairs, const char* name, std::size_t points, std::size_t atLeast,
                  const std::string& path) {
  if (pairs.size() > std::max(points, atLeast)) {
    throw damaged(path, fmt::format("it holds {} {}, more than the {} points of its spectra", pairs.size(), name,
                                    points));
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!isFinitePair(pairs[i])) {
      throw damaged(path, fmt::format("its {} number {} is ({}, {}), not two finite frequencies", name, i + 1,
                                      pairs[i].first, pairs[i].second));
    }
  }
}

// Refuses a record that no recording could have given, so that what is drawn and matched from it
// is bounded by its spectra.
void requireRecordOfARecording(const PipelineData& record, const std::string& path) {
  requireWholeSpectra(record, path);
  requireWeightPerPoint(record, path);
  std::size_t points = 0;
  for (const auto& [member, name] : kStoredSpectra) points = std::max(points, (record.*member).size());
  requirePairs(record.jCouplings, "J-coupling pairs", points, 0, path);
  // The main tab's pair editor sets one secondary pair, also on a record without spectra.
  requirePairs(record.secondaryCouplings, "secondary J-coupling pairs", points, 1, path);
}

// A failure of the archive itself, as a message that names the file.
ProcessedFileError archiveRefusal(const std::string& path, const boost::archive::archive_exception& e) {
  using boost::archive::archive_exception;
  switch (e.code) {
    case archive_exception::input_stream_error:
      return ProcessedFileError(e.code, fmt::format("{} ends early: the file is incomplete or damaged", path));
    case archive_exception::array_size_too_short:
      return damaged(path, fmt::format("it stores a list of more values than a recording's spectrum can have points "
                                       "(at most {})",
                                       mostSpectrumPoints()));
    case archive_exception::incompatible_native_format:
      return ProcessedFileError(e.code, fmt::format("{} was saved on another kind of computer ({}) and cannot be read "
                                                    "on this one; open its recording here and save it again",
                                                    path, e.what()));
    default:
      return ProcessedFileError(e.code, fmt::format("{} cannot be read ({})", path, e.what()));
  }
}

// A record too large for the memory the process can take.
ProcessedFileError memoryRefusal(const std::string& path) {
  return ProcessedFileError(boost::archive::archive_exception::other_exception,
                            fmt::format("{} cannot be read: its record needs more memory than is free", path));
}

}  // namespace

void PipelineData::save(std::string path) const {
  replaceFileDurably(path, [this](std::ostream& file) {
    boost::archive::binary_oarchive archive(file, 0);
    archive << *this;
  });
}

void PipelineData::load(std::string path) {
  std::unique_ptr<std::streambuf> buffer;
  try {
    buffer = openRegularFileBuffer(path);
  } catch (const std::runtime_error& e) {
    throw ProcessedFileError(boost::archive::archive_exception::input_stream_error, e.what());
  }
  std::istream file(buffer.get());
  PipelineData loaded;
  try {
    requireArchiveSignature(file, path);
    BoundedBinaryIArchive archive(*buffer, 0, mostSpectrumPoints());
    archive >> loaded;
  } catch (const ProcessedFileError&) {
    throw;
  } catch (const boost::archive::archive_exception& e) {
    throw archiveRefusal(path, e);
  } catch (const std::bad_alloc&) {
    throw memoryRefusal(path);
  } catch (const std::length_error&) {
    throw memoryRefusal(path);
  }
  requireRecordOfARecording(loaded, path);
  *this = std::move(loaded);  // nothing of the recording held before stays
}

std::vector<float> PipelineData::getMoleculeFingerpring() const {
  std::vector<float> fingerprint;
  fingerprint.reserve(jCouplings.size() * 2);
  for (const auto& [first, second] : jCouplings) {
    fingerprint.push_back(first);
    fingerprint.push_back(second);
  }
  return fingerprint;
}

PipelineData withoutSignals(const PipelineData& record) {
  // Names every member in declaration order: a member added to the record does not compile here
  // until it is copied as well.
  [[maybe_unused]] const auto& [mainFrequency, peakMagnitude, hasSpectralLine, signals, originalSpectrum,
                                primaryPhasedSpectrum, phasedSpectrum, convolvedSpectrum, baselineSpectrum,
                                lineFreeSpectrum, correctedSpectrum, cwtSpectrum, weightedSpectrum, weightFunction,
                                spectralLine, secondaryCouplings, jCouplings, integral, normalizedIntegral,
                                relaxationTime, spectralLineWidth, peakMagnitudeCopy, couplingDistance, signalToNoise,
                                bottomLine, mainPeakFrequencies, svmMatch, euclidMatch, sourcePath] = record;
  return PipelineData{mainFrequency, peakMagnitude, hasSpectralLine, {}, originalSpectrum, primaryPhasedSpectrum,
                      phasedSpectrum, convolvedSpectrum, baselineSpectrum, lineFreeSpectrum, correctedSpectrum,
                      cwtSpectrum, weightedSpectrum, weightFunction, spectralLine, secondaryCouplings, jCouplings,
                      integral, normalizedIntegral, relaxationTime, spectralLineWidth, peakMagnitudeCopy,
                      couplingDistance, signalToNoise, bottomLine, mainPeakFrequencies, svmMatch, euclidMatch,
                      sourcePath};
}
