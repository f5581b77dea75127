#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>

#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>

// Boost's binary input archive over a seekable stream buffer (a file), reading exactly the bytes
// that binary_iarchive reads. Before anything is read or allocated it checks that the stream holds
// enough bytes, so a damaged stored length fails with Boost's archive error instead of a huge
// allocation, and a read that fails leaves its target unchanged. A stored bool byte reads as true
// whenever it is not 0.
class BoundedBinaryIArchive
    : public boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>> {
  using Base = boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>>;

 public:
  BoundedBinaryIArchive(std::streambuf& sb, unsigned int flags);

  // Primitive loads, called by Boost's dispatch on the most derived archive.
  template <class T>
  void load(T& t) {
    requireBytes(sizeof(T));
    Base::load(t);
  }
  void load(bool& t);
  void load(std::string& s);

 private:
  // Throws Boost's input stream error unless at least `count` bytes are left.
  void requireBytes(std::size_t count);

  std::streamoff m_size;
};
