#pragma once

#include <string>
#include <vector>

// Helpers of Reader::readProcessed, which reads frequency-domain line tables.

// Every line of the file in file order, each with its line break when it has one; no lines when
// the file cannot be opened.
std::vector<std::string> readFileLines(const std::string& path);

// The pieces of text between delimiters, empty pieces included (k delimiters give k + 1 pieces).
std::vector<std::string> fast_split(std::string text, char delimiter);

// The decimal number at the start of text ('.' as decimal point in every locale): an optional '-',
// then "0" or digits that do not start with '0', then optionally '.' and digits, then optionally
// 'e' or 'E', an optional sign and digits. 0.0 when text does not begin with such a number or its
// value does not fit a double.
double smartParseDouble(std::string text);
