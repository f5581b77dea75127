#pragma once

#include <cstddef>
#include <string>

#include <boost/serialization/string.hpp>
#include <boost/serialization/wrapper.hpp>

// A text field of a stored record with the most bytes it may hold. It is stored as the text itself,
// so wrapping a field changes no byte of a file. BoundedBinaryIArchive keeps at most `maxBytes` + 1
// bytes of a longer stored text and passes over the rest without reading it, so the field then
// holds more than `maxBytes` bytes and its reader can tell that it was over its bound; every other
// archive reads the text whole.
struct BoundedText : boost::serialization::wrapper_traits<const BoundedText> {
  std::string* text;
  std::size_t maxBytes;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & *text;
  }
};

inline const BoundedText boundedText(std::string& text, std::size_t maxBytes) { return {{}, &text, maxBytes}; }
