// Batch runs drawn at random for the tests that hold the search to the plain
// reference: the files of a run in the fake host and as the reference takes
// them, made from pieces rich in what the rules treat specially.
#pragma once

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/fake/fake_host.h"
#include "reference_report.h"

namespace lodwen::random_run {

// Up to `maxCount` pieces drawn from `pieces` (bytes or strings), joined.
template <typename Pieces>
std::string DrawPieces(std::mt19937& random, const Pieces& pieces, std::size_t maxCount) {
  std::string text;
  for (std::size_t n = random() % (maxCount + 1); n > 0; --n) {
    text += pieces[random() % std::size(pieces)];
  }
  return text;
}

struct Run {
  std::vector<std::string> arguments;  // as the program is given them
  std::vector<reference::File> files;  // as the reference reads them
};

// One to three files in C:\d, read a few bytes at a time, so that reads end
// anywhere in a line; `draw(i)` gives the i-th file's entry name and its
// bytes, or none for a file that does not exist.
template <typename Draw>
Run DrawRun(std::mt19937& random, fake::World& world, Draw draw) {
  world.files.readSize = 1 + random() % 9;
  Run run;
  const std::size_t count = 1 + random() % 3;
  for (std::size_t i = 0; i < count; ++i) {
    reference::File file = draw(i);
    const std::string path = "C:\\d\\" + file.name;
    if (file.bytes) world.files.Add(path, *file.bytes);
    run.arguments.push_back(path);
    run.files.push_back(std::move(file));
  }
  return run;
}

}  // namespace lodwen::random_run
