#include "core/pipeline_data.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/basic_archive.hpp>
#include <fmt/format.h>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"
#include "core/processed_file_error.h"

namespace {

const char* const kNotAProcessedFile = "the file is not a Quor NMR processed-data file (.qnmr)";

// Reads the archive's leading signature (its length, then its text) and puts the stream back, so
// that a file of another kind fails before the archive reads a length from it. A file that is
// empty or begins with other bytes is not a processed-data file; one that ends inside the
// signature is a truncated one.
void requireArchiveSignature(std::istream& file) {
  const std::string signature = boost::archive::BOOST_ARCHIVE_SIGNATURE();
  const std::uint64_t signatureLength = signature.size();
  std::string expected(sizeof(signatureLength), '\0');
  std::memcpy(expected.data(), &signatureLength, sizeof(signatureLength));
  expected += signature;

  std::string head(expected.size(), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  const auto count = static_cast<std::size_t>(file.gcount());
  if (count == 0 || head.compare(0, count, expected, 0, count) != 0) {
    throw ProcessedFileError(boost::archive::archive_exception::invalid_signature, kNotAProcessedFile);
  }
  if (count < expected.size()) {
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
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    throw ProcessedFileError(boost::archive::archive_exception::input_stream_error,
                             fmt::format("cannot open {}: {}", path, std::strerror(errno)));
  }
  requireArchiveSignature(file);
  PipelineData loaded;
  {
    BoundedBinaryIArchive archive(*file.rdbuf(), 0);
    archive >> loaded;
  }
  requireWholeSpectra(loaded);
  std::apply([&](auto... member) { ((this->*member = std::move(loaded.*member)), ...); }, storedMembers());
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
