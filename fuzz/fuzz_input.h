#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The readers take paths: each fuzz input is written to a file of a scratch folder that lives as
// long as the fuzzing process. Returns the path of the file `name`, holding exactly the input.
std::string writeFuzzInput(const std::string& name, const std::uint8_t* data, std::size_t size);
