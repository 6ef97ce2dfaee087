// Wavefront OBJ text of an ObjectFile, for looking at the embedded objects in
// a modelling tool. Coordinates are written as the file stores them (y down);
// faces are 1-based and keep the file's winding. The trailing records that
// belong to no shape are left out: the last vertex and an all-zero last face.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvane {

std::string objectFileToObj(std::span<const uint8_t> file, const std::string& name);

}  // namespace orvane
