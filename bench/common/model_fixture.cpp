/*
 * Reads a whole fixture below ORVANE_SOURCE_DIR into a string; binary mode keeps the bytes
 * unchanged, so the text's size matches the file.
 */
#include "model_fixture.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::bench {

std::string model_fixture(std::string_view name) {
  const std::string path =
      std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/model/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvane::bench
