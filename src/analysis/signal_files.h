#pragma once

#include <cstddef>

// The layout of the signal files and the buffers their readers hold while reading one.

// Files are read in blocks of this size, so that a reader's memory does not depend on the file.
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

// A proprietary file: a header, then one record of a 16-bit sample and 2 unused bytes per sample
// (the last record's unused bytes may be missing).
inline constexpr std::size_t kProprietaryHeaderBytes = 12;
inline constexpr std::size_t kProprietaryRecordBytes = 4;

// A line of a text table holds fewer bytes than this before its '\n'.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// The most the text reader holds: the longest line allowed, one block read after it, and the '\0'
// that ends a last line without '\n'.
inline constexpr std::size_t kLineBufferBytes = kMaxLineBytes + kBlockBytes + 1;
