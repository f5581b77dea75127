/*
 * The stream's size is measured once, when the archive is built. Every later load, whether a
 * primitive, a text, a collection count or a block of numbers, first compares what it needs with
 * the bytes left after the current position. The vector overload records its element size in
 * m_elementBytes, and the count override uses that size and resets it. The explicit instantiations
 * at the end compile Boost's archive templates for this class.
 */
#include "core/bounded_binary_iarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/serialization/throw_exception.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Seeks to the end and back. An unseekable buffer yields -1, and then requireBytes refuses every
// read.
std::streamoff streamSize(std::streambuf& sb) {
  const std::streamoff start = sb.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const std::streamoff end = sb.pubseekoff(0, std::ios_base::end, std::ios_base::in);
  sb.pubseekpos(start, std::ios_base::in);
  return (start < 0 || end < 0) ? -1 : end;
}

}  // namespace

BoundedBinaryIArchive::BoundedBinaryIArchive(std::streambuf& sb, unsigned int flags, std::size_t mostElements)
    : Base(sb, flags), m_size(streamSize(sb)), m_mostElements(mostElements) {
  // init reads the archive header through the checked loads, so it runs here, after m_size has
  // been set.
  init(flags);
}

void BoundedBinaryIArchive::load(bool& t) {
  unsigned char byte = 0;
  load(byte);
  t = byte != 0;
}

void BoundedBinaryIArchive::load(std::string& s) { loadText(s, std::numeric_limits<std::size_t>::max()); }

void BoundedBinaryIArchive::load_override(const BoundedText& bounded) {
  // Example: with maxBytes 8, a stored text of 20 bytes keeps 9 bytes, and the stream passes over
  // the other 11.
  loadText(*bounded.text, bounded.maxBytes + 1);
}

// The length is checked against the bytes left before any allocation. The text is built apart and
// moved in only at the end, so a failing read leaves `s` as it was.
void BoundedBinaryIArchive::loadText(std::string& s, std::size_t keptBytes) {
  std::size_t length = 0;
  load(length);
  requireBytes(length);
  const std::size_t kept = std::min(length, keptBytes);
  std::string text(kept, '\0');
  load_binary(text.data(), kept);
  m_sb.pubseekoff(static_cast<std::streamoff>(length - kept), std::ios_base::cur, std::ios_base::in);
  s = std::move(text);
}

void BoundedBinaryIArchive::load_override(boost::serialization::collection_size_type& count) {
  boost::serialization::collection_size_type stored(0);
  Base::load_override(stored);
  // std::exchange puts the element size back to 1, so a collection that does not come through the
  // vector overload is checked per byte. Example: 1000 doubles need 8000 bytes left.
  requireBytes(stored, std::exchange(m_elementBytes, 1));
  if (stored > m_mostElements) {
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::array_size_too_short));
  }
  count = stored;
}

// Dividing the bytes left, rather than multiplying count by elementBytes, cannot overflow.
// Example: 20 bytes left and 8-byte elements give 2, so a count of 3 fails.
void BoundedBinaryIArchive::requireBytes(std::size_t count, std::size_t elementBytes) {
  const std::streamoff position = m_sb.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const bool enough =
      position >= 0 && position <= m_size && static_cast<std::size_t>(m_size - position) / elementBytes >= count;
  if (!enough) {
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  }
}

namespace boost::archive {
template class basic_binary_iprimitive<BoundedBinaryIArchive, char, std::char_traits<char>>;
template class basic_binary_iarchive<BoundedBinaryIArchive>;
template class detail::archive_serializer_map<BoundedBinaryIArchive>;
}  // namespace boost::archive
