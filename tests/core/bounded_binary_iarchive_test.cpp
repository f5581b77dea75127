/*
 * Checks that BoundedBinaryIArchive reads what Boost's binary_oarchive writes exactly as
 * binary_iarchive does, value for value and byte for byte. It also checks that the reader refuses
 * element counts the remaining bytes cannot hold, before it allocates for them. Mixed holds one
 * member of each serialized kind and archiveOf writes it. The tests read those bytes back, in some
 * cases after patching the first element count.
 */
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/complex.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include "core/bounded_binary_iarchive.h"

namespace {

// One member of every kind the application's files hold.
struct Mixed {
  std::vector<float> floats;
  std::vector<std::complex<float>> complexes;
  std::vector<std::pair<float, float>> pairs;
  std::string text;
  bool flag = false;
  int number = 0;

  bool operator==(const Mixed&) const = default;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & floats & complexes & pairs & text & flag & number;
  }
};

Mixed sample() {
  return {{0.5f, -1.0f, 3.25f}, {{1.0f, -2.0f}, {0.0f, 4.5f}}, {{-4.7f, 4.7f}}, "J-Coupling", true, -17};
}

std::string archiveOf(const Mixed& m) {
  std::ostringstream out(std::ios::binary);
  {
    // Flags 0 keep the archive header, which both readers, also opened with flags 0, expect.
    boost::archive::binary_oarchive archive(out, 0);
    archive << m;
  }
  return out.str();
}

// The offset of the first vector's element count: the first 8 bytes that hold the count 3.
std::size_t firstCountOffset(const std::string& bytes) {
  // The search assumes counts are stored as native-endian 8-byte values and relies on no earlier 8
  // bytes matching 3.
  const std::uint64_t three = 3;
  return bytes.find(std::string(reinterpret_cast<const char*>(&three), sizeof(three)));
}

}  // namespace

TEST(BoundedBinaryIArchive, ReadsTheSameValuesAndBytesAsBoostsBinaryArchive) {
  // The trailing bytes let the test show that both readers stop at the same place rather than at
  // the end of the buffer.
  const std::string bytes = archiveOf(sample()) + "tail";

  std::stringbuf plainBuffer(bytes, std::ios::in | std::ios::binary);
  Mixed plain;
  boost::archive::binary_iarchive(plainBuffer, 0) >> plain;

  std::stringbuf boundedBuffer(bytes, std::ios::in | std::ios::binary);
  Mixed bounded;
  BoundedBinaryIArchive(boundedBuffer, 0) >> bounded;

  EXPECT_EQ(bounded, sample());
  EXPECT_EQ(bounded, plain);
  EXPECT_EQ(boundedBuffer.pubseekoff(0, std::ios::cur, std::ios::in),
            plainBuffer.pubseekoff(0, std::ios::cur, std::ios::in));
}

TEST(BoundedBinaryIArchive, CountLargerThanTheBytesLeftFailsBeforeAllocating) {
  const std::string valid = archiveOf(sample());
  const std::size_t at = firstCountOffset(valid);
  ASSERT_NE(at, std::string::npos);
  // Even the smallest count, the archive's own size in bytes, needs four bytes per float, which is
  // more than the archive holds; the larger counts would fail any allocation.
  for (const std::uint64_t count : {std::uint64_t{1} << 40, std::uint64_t{1} << 61,
                                    std::numeric_limits<std::uint64_t>::max(), std::uint64_t(valid.size())}) {
    SCOPED_TRACE(count);
    std::string bytes = valid;
    std::memcpy(bytes.data() + at, &count, sizeof(count));
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    Mixed m;
    // Only archive_exception passes, so a failed allocation, which throws something else, fails
    // the test.
    EXPECT_THROW(BoundedBinaryIArchive(buffer, 0) >> m, boost::archive::archive_exception);
  }
}

namespace {

// A text with a bound, followed by a number.
struct BoundedAndNumber {
  std::string text;
  int number = 0;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & boundedText(text, 4);
    ar & number;
  }
};

}  // namespace

// A bounded text is stored as a plain text; of a longer one the reader keeps its bound and one byte
// more, and goes on after the whole text.
TEST(BoundedBinaryIArchive, KeepsNoMoreOfATextThanItsBoundAndOneByte) {
  for (const std::string& text : {std::string("abcd"), std::string("abcdefgh"), std::string(100000, 'x')}) {
    SCOPED_TRACE(text.size());
    std::ostringstream out(std::ios::binary);
    {
      boost::archive::binary_oarchive archive(out, 0);
      archive << BoundedAndNumber{text, 42};  // written whole
    }
    std::stringbuf buffer(out.str(), std::ios::in | std::ios::binary);
    BoundedAndNumber read;
    BoundedBinaryIArchive(buffer, 0) >> read;
    // With bound 4, "abcd" comes back whole, "abcdefgh" as "abcde" and 100000 x's as five; reading
    // 42 after each one shows the rest of the text was skipped.
    EXPECT_EQ(read.text, text.substr(0, 5));
    EXPECT_EQ(read.number, 42);
  }
}
