#pragma once

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/serialization/array_optimization.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/is_bitwise_serializable.hpp>

#include <cstddef>
#include <ios>
#include <limits>
#include <streambuf>
#include <string>
#include <vector>

#include "core/bounded_text.h"

// Boost's binary input archive over a seekable stream buffer (a file), reading exactly the bytes
// that binary_iarchive reads (vectors of numbers in one block, as binary_oarchive writes them).
// Before anything is read or allocated it checks that the stream holds enough bytes: a vector whose
// stored element count is larger than the bytes left divided by the size of its element (each
// stored element takes as many bytes as it takes in memory), or any other collection whose count
// is larger than the bytes left, fails with Boost's archive error instead of a huge allocation, and
// a read that fails leaves its target unchanged. A count that the bytes left could hold but that
// exceeds `mostElements` fails too, with the code array_size_too_short: a file whose lists are
// bounded by what its writer gives is refused without reading it through. A stored bool byte
// reads as true whenever it is not 0.
class BoundedBinaryIArchive
    : public boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>> {
  using Base = boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>>;

 public:
  BoundedBinaryIArchive(std::streambuf& sb, unsigned int flags,
                        std::size_t mostElements = std::numeric_limits<std::size_t>::max());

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
    requireBytes(a.count(), sizeof(ValueType));
    Base::load_array(a, version);
  }

  // A text over its bound: at most its bound and one byte are read (see BoundedText).
  void load_override(const BoundedText& bounded);

  // Every other archive-internal value is read as Boost reads it; element counts are checked.
  using Base::load_override;
  void load_override(boost::serialization::collection_size_type& count);

  // A vector is read as Boost reads it; its element count, read first, is checked at the size of
  // its element before the vector is resized.
  template <class T, class Allocator>
  void load_override(std::vector<T, Allocator>& v) {
    // Numbers and records of numbers are stored as their bytes in memory; an element of another
    // kind may take fewer bytes in the file than in memory, so its count would bound nothing.
    static_assert(boost::serialization::is_bitwise_serializable<T>::value,
                  "only vectors of numbers, or of records of numbers, are read with a bounded count");
    m_elementBytes = sizeof(T);
    Base::load_override(v);
  }

 private:
  // Reads a stored text into `s`, keeping at most `keptBytes` of its bytes; the stream passes over
  // the rest.
  void loadText(std::string& s, std::size_t keptBytes);
  // Throws Boost's input stream error unless at least `count` elements of `elementBytes` bytes
  // each are left.
  void requireBytes(std::size_t count, std::size_t elementBytes = 1);

  std::streamoff m_size;
  std::size_t m_mostElements;
  // The size of an element of the collection whose count is read next.
  std::size_t m_elementBytes = 1;
};

BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(BoundedBinaryIArchive)
