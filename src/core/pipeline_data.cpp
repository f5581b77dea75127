#include "core/pipeline_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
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
#include "core/processed_file_error.h"
#include "core/regular_file.h"

namespace {

const char* const kNotAProcessedFile = "the file is not a Quor NMR processed-data file (.qnmr)";

// The archive's library version after its signature: a number and a zero byte. The archive reads
// it without checking the end of the file, and would take a file cut right before it for one of a
// newer library.
constexpr std::size_t kLibraryVersionBytes = 2;

// Reads the archive's leading signature (its length, then its text) and puts the stream back, so
// that a file of another kind fails before the archive reads a length from it. A file that is
// empty or begins with other bytes is not a processed-data file; one that ends inside the
// signature or the library version after it is a truncated one (the input stream error).
void requireArchiveSignature(std::istream& file) {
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
    throw ProcessedFileError(boost::archive::archive_exception::invalid_signature, kNotAProcessedFile);
  }
  if (count < head.size()) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  }
  file.seekg(0);
}

// The plots, the node editor and a re-analysis read a spectrum's values and frequencies pairwise:
// a record whose spectrum has more of one than of the other is damaged.
void requireWholeSpectra(const PipelineData& record) {
  for (const auto& [member, name] : kStoredSpectra) {
    const Spectrum& spectrum = record.*member;
    if (spectrum.values.size() != spectrum.freqs.size()) {
      throw ProcessedFileError(boost::archive::archive_exception::other_exception,
                               fmt::format("the file is damaged: its {} has {} values for {} frequencies", name,
                                           spectrum.values.size(), spectrum.freqs.size()));
    }
  }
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
    requireArchiveSignature(file);
    BoundedBinaryIArchive archive(*buffer, 0);
    archive >> loaded;
  } catch (const ProcessedFileError&) {
    throw;
  } catch (const boost::archive::archive_exception& e) {
    if (e.code != boost::archive::archive_exception::input_stream_error) throw;
    throw ProcessedFileError(e.code, fmt::format("{} ends early: the file is incomplete or damaged", path));
  }
  requireWholeSpectra(loaded);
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
