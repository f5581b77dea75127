#include "core/pipeline_data.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/basic_archive.hpp>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"

namespace {

// Reads the archive's leading signature (its length, then its text) and puts the stream back, so
// that a file of another kind fails before the archive reads a length from it.
void requireArchiveSignature(std::istream& file) {
  const std::string expected = boost::archive::BOOST_ARCHIVE_SIGNATURE();
  const std::uint64_t expectedLength = expected.size();
  std::string head(sizeof(expectedLength) + expected.size(), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (!file) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  if (std::memcmp(head.data(), &expectedLength, sizeof(expectedLength)) != 0 ||
      head.compare(sizeof(expectedLength), std::string::npos, expected) != 0) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
  }
  file.seekg(0);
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
  requireArchiveSignature(file);
  PipelineData loaded;
  {
    BoundedBinaryIArchive archive(*file.rdbuf(), 0);
    archive >> loaded;
  }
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
