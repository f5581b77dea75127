#pragma once

#include <cstddef>
#include <cstdint>

// The layout of the signal files and the buffers their readers hold while reading one.

// Files are read in blocks of this size, so that a reader's memory does not depend on the file.
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

// A proprietary file: a header of little-endian 32-bit numbers (the time span, the sample count and
// one unused), then one record of a 16-bit sample and 2 unused bytes per sample (the last record's
// unused bytes may be missing).
inline constexpr std::size_t kProprietaryHeaderBytes = 12;
inline constexpr std::size_t kProprietaryCountOffset = 4;
inline constexpr std::size_t kProprietaryRecordBytes = 4;

// The little-endian signed 32-bit number at `bytes`.
inline std::int32_t littleEndianInt32(const unsigned char* bytes) {
  const std::uint32_t u = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                          std::uint32_t(bytes[3]) << 24;
  return static_cast<std::int32_t>(u);
}

// A line of a text table holds fewer bytes than this before its '\n'.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// The most the text reader holds: the longest line allowed, one block read after it, and the '\0'
// that ends a last line without '\n'.
inline constexpr std::size_t kLineBufferBytes = kMaxLineBytes + kBlockBytes + 1;

// Rows of a table beyond those seen may be a little shorter than those: room is made for a
// sixteenth more rows than the bytes hold at the length of the rows seen.
inline constexpr double kRowLengthMargin = 1.0 / 16.0;
