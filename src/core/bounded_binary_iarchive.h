#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/serialization/array_optimization.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>

// Boost's binary input archive over a seekable stream buffer (a file), reading exactly the bytes
// that binary_iarchive reads (vectors of numbers in one block, as binary_oarchive writes them).
// Before anything is read or allocated it checks that the stream holds enough bytes: a stored
// element count larger than the bytes left (every stored element takes at least one byte) fails
// with Boost's archive error instead of a huge allocation, and a read that fails leaves its target
// unchanged. A stored bool byte reads as true whenever it is not 0.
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

  // Block loads of vectors of numbers.
  template <class ValueType>
  void load_array(boost::serialization::array_wrapper<ValueType>& a, unsigned int version) {
    requireBytes(a.count() * sizeof(ValueType));
    Base::load_array(a, version);
  }

  // Every other archive-internal value is read as Boost reads it; element counts are checked.
  using Base::load_override;
  void load_override(boost::serialization::collection_size_type& count);

 private:
  // Throws Boost's input stream error unless at least `count` bytes are left.
  void requireBytes(std::size_t count);

  std::streamoff m_size;
};

BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(BoundedBinaryIArchive)
