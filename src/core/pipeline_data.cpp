#include "core/pipeline_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/basic_archive.hpp>

#include "core/bounded_binary_iarchive.h"

namespace {

[[noreturn]] void throwOutputError(const std::string& path) {
  throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error, path.c_str());
}

// Creates a new, empty file beside `path` (never an existing one) and returns its name.
std::string createTemporaryBeside(const std::string& path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = path + ".tmp" + std::to_string(random());
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  throwOutputError(path);
}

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
  const std::string temporary = createTemporaryBeside(path);
  try {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    {
      boost::archive::binary_oarchive archive(file, 0);
      archive << *this;
    }
    file.close();
    if (!file) throwOutputError(temporary);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throwOutputError(path);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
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
