#include "core/settings_file.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/bounded_binary_iarchive.h"

namespace Saver {

std::string Settings::m_savePath;

namespace {

using boost::archive::archive_exception;

[[noreturn]] void throwWriteError(const std::string& path) {
  throw archive_exception(archive_exception::output_stream_error, path.c_str());
}

// The archive is made in memory and the file written with plain stream calls, so every write
// failure (a full disk included) is seen when the file is closed.
void writeArchive(const std::string& path, const ::Settings& settings, const ConditionsSettings& conditions) {
  std::ostringstream bytes;
  {
    boost::archive::binary_oarchive archive(bytes, 0);
    archive << settings;
    archive << conditions;
  }
  const std::string content = bytes.str();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throwWriteError(path);
}

}  // namespace

void Settings::setPath(std::string path) { m_savePath = std::move(path); }

void Settings::save(::Settings settings, ConditionsSettings conditions) {
  const std::string temporaryPath = m_savePath + ".tmp";
  try {
    writeArchive(temporaryPath, settings, conditions);
    if (std::rename(temporaryPath.c_str(), m_savePath.c_str()) != 0) throwWriteError(m_savePath);
  } catch (...) {
    std::remove(temporaryPath.c_str());
    throw;
  }
}

bool Settings::try_load(::Settings& settings, ConditionsSettings& conditions) {
  try {
    std::ifstream in(m_savePath, std::ios::binary);
    if (!in) return false;
    BoundedBinaryIArchive archive(*in.rdbuf(), 0);
    archive >> settings;
    archive >> conditions;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Saver
