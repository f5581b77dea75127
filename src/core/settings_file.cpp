#include "core/settings_file.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>

#include <exception>
#include <fstream>
#include <ostream>
#include <utility>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"

namespace Saver {

std::string Settings::m_savePath;

void Settings::setPath(std::string path) { m_savePath = std::move(path); }

void Settings::save(::Settings settings, ConditionsSettings conditions) {
  replaceFileDurably(m_savePath, [&](std::ostream& file) {
    boost::archive::binary_oarchive archive(file, 0);
    archive << settings;
    archive << conditions;
  });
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
