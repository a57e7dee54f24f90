// Writes the benchmark corpus: one large file of CR LF lines (a tenth of them
// Shift-JIS, the key on one line in `every`), and a directory of small files
// shaped alike. The same seed always gives the same bytes.
//
//   make_corpus --big=PATH --big-bytes=N --small-dir=DIR --small-count=N
//               --small-bytes=N --key=KEY --every=N --seed=N
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: tiny, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

 private:
  std::uint64_t state_;
};

struct Shape {
  std::string key;
  std::uint32_t every = 10000;
};

// English-looking words: letters weighted roughly as in English text.
void AppendWord(std::string& line, Random& random) {
  static constexpr char kLetters[] =
      "eeeeeeettttttaaaaaoooooiiiiinnnnnsssssrrrrhhhhlllddcccuummfpgwybvkxjqz";
  const std::uint32_t length = 2 + random.Below(8);
  for (std::uint32_t i = 0; i < length; ++i) line += kLetters[random.Below(sizeof kLetters - 1)];
}

// A Shift-JIS double-byte character: hiragana, katakana or a kanji.
void AppendJapanese(std::string& line, Random& random) {
  const std::uint32_t kind = random.Below(10);
  if (kind < 5) {
    line += '\x82';
    line += static_cast<char>(0x9F + random.Below(0xF1 - 0x9F + 1));
  } else if (kind < 7) {
    line += '\x83';
    line += static_cast<char>(0x40 + random.Below(0x96 - 0x40 + 1));
  } else {
    line += static_cast<char>(0x88 + random.Below(0x9F - 0x88 + 1));
    std::uint32_t trail = 0x40 + random.Below(0xFC - 0x40);
    if (trail >= 0x7F) ++trail;  // 0x7F is never a trail byte
    line += static_cast<char>(trail);
  }
}

// One line of about 40 bytes with its CR LF; `lineIndex` decides where the
// key goes, so every file places it the same way.
void AppendLine(std::string& out, Random& random, const Shape& shape, std::uint64_t lineIndex) {
  std::string line;
  const std::uint32_t target = 15 + random.Below(46);  // about 42 bytes with CR LF
  if (random.Below(10) == 0) {
    while (line.size() < target) AppendJapanese(line, random);
  } else {
    if (random.Below(8) == 0) line += "    ";  // some indented lines
    while (line.size() < target) {
      AppendWord(line, random);
      line += random.Below(12) == 0 ? ", " : " ";
    }
    line.pop_back();
  }
  if (lineIndex % shape.every == shape.every / 2) {
    line.insert(random.Below(static_cast<std::uint32_t>(line.size()) / 2) * 2, shape.key);
  }
  out += line;
  out += "\r\n";
}

bool WriteFile(const std::string& path, std::size_t bytes, Random& random, const Shape& shape,
               std::uint64_t& lineIndex) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  std::string chunk;
  std::size_t written = 0;
  while (written < bytes) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && written + chunk.size() < bytes) {
      AppendLine(chunk, random, shape, lineIndex++);
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::perror(path.c_str());
      std::fclose(file);
      return false;
    }
    written += chunk.size();
  }
  return std::fclose(file) == 0;
}

bool Option(std::string_view arg, std::string_view name, std::string& value) {
  if (arg.substr(0, name.size()) != name || arg.size() <= name.size() || arg[name.size()] != '=') {
    return false;
  }
  value = std::string(arg.substr(name.size() + 1));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string big, bigBytes = "1073741824", smallDir, smallCount = "10000", smallBytes = "10240";
  std::string key = "QuartzMoth", every = "10000", seed = "1";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!(Option(arg, "--big", big) || Option(arg, "--big-bytes", bigBytes) ||
          Option(arg, "--small-dir", smallDir) || Option(arg, "--small-count", smallCount) ||
          Option(arg, "--small-bytes", smallBytes) || Option(arg, "--key", key) ||
          Option(arg, "--every", every) || Option(arg, "--seed", seed))) {
      std::fprintf(stderr, "make_corpus: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  Shape shape{key, static_cast<std::uint32_t>(std::strtoul(every.c_str(), nullptr, 10))};
  if (shape.every == 0) shape.every = 1;
  Random random(std::strtoull(seed.c_str(), nullptr, 10));
  std::uint64_t lineIndex = 0;
  if (!big.empty() &&
      !WriteFile(big, std::strtoull(bigBytes.c_str(), nullptr, 10), random, shape, lineIndex)) {
    return 1;
  }
  if (!smallDir.empty()) {
    const unsigned long count = std::strtoul(smallCount.c_str(), nullptr, 10);
    const std::size_t bytes = std::strtoull(smallBytes.c_str(), nullptr, 10);
    for (unsigned long i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/f%05lu.txt", i);
      if (!WriteFile(smallDir + name, bytes, random, shape, lineIndex)) return 1;
    }
  }
  return 0;
}
