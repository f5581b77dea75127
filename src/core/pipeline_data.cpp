#include "core/pipeline_data.h"

#include <fstream>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

void PipelineData::save(std::string path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  boost::archive::binary_oarchive archive(file, 0);
  archive << *this;
}

void PipelineData::load(std::string path) {
  std::ifstream file(path, std::ios::binary);
  boost::archive::binary_iarchive archive(file, 0);
  archive >> *this;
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
