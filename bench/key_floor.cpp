// The fewest bytes a terminal program could send to turn one screen into another, as the rule
// for a key's output puts it: per changed row, the text of its changed cells, one cursor move,
// one colour change per run of colour, and one clear to the end of the line.
// Usage: key_floor BEFORE AFTER, two `tmux capture-pane -p -e -N` dumps of the same pane.
// A scroll of a run of rows by one, where it is cheaper, is allowed for (its sequences' bytes).
// Prints "text=N floor=M rows=R": the changed cells' text bytes, the floor, the changed rows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One cell as the pane shows it: its character's UTF-8 bytes and the colours it is drawn in.
struct Cell {
  std::string text = " ";
  int fg = 39;          // the SGR foreground (39 is the default)
  int bg = 49;          // the SGR background (49 is the default)
  std::string attributes;  // bold, reverse and the like, in the order set
};

// Whether two cells look the same: a blank's foreground cannot be seen.
bool LookSame(const Cell& a, const Cell& b) {
  if (a.text != b.text || a.bg != b.bg || a.attributes != b.attributes) return false;
  return a.text == " " || a.fg == b.fg;
}

// Whether cell A can be drawn with the pen that drew B (a blank needs only its background).
bool SamePen(const Cell& a, const Cell& b) {
  return a.bg == b.bg && a.attributes == b.attributes && (a.text == " " || a.fg == b.fg);
}

// Applies one SGR parameter list ("30;47", "0", "") to the pen.
void ApplySgr(const std::string& params, Cell& pen) {
  std::stringstream list(params.empty() ? "0" : params);
  std::string p;
  while (std::getline(list, p, ';')) {
    const int n = p.empty() ? 0 : std::atoi(p.c_str());
    if (n == 0) pen.fg = 39, pen.bg = 49, pen.attributes.clear();
    else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) pen.fg = n;
    else if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) pen.bg = n;
    else pen.attributes += p + ";";
  }
}

// Reads a dump into rows of cells (SGR sequences set the pen; other escapes are skipped).
std::vector<std::vector<Cell>> ReadDump(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<Cell>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<Cell> row;
    Cell pen;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7e)) ++end;
        if (end < line.size() && line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      size_t length = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xf0) length = 4;
      else if (lead >= 0xe0) length = 3;
      else if (lead >= 0xc0) length = 2;
      Cell cell = pen;
      cell.text = line.substr(i, length);
      row.push_back(cell);
      i += length;
    }
    rows.push_back(row);
  }
  return rows;
}

// The bytes of the shortest absolute cursor move to ROW, COLUMN (1-based): "ESC[r;cH".
size_t MoveBytes(size_t row, size_t column) {
  return 4 + std::to_string(row).size() + std::to_string(column).size();
}

using Screen = std::vector<std::vector<Cell>>;

// The text bytes, the bound and the rows changed, turning BEFORE into AFTER cell by cell.
struct Cost {
  size_t text = 0, floor = 0, rows = 0;
};

// Whether row R of A and row Q of B look the same in every cell.
bool SameRow(const Screen& a, size_t r, const Screen& b, size_t q) {
  if (r >= a.size() || q >= b.size()) return false;
  const size_t width = std::max(a[r].size(), b[q].size());
  for (size_t c = 0; c < width; ++c)
    if (!LookSame(c < a[r].size() ? a[r][c] : Cell{}, c < b[q].size() ? b[q][c] : Cell{})) return false;
  return true;
}

// The cost of rewriting what differs between BEFORE and AFTER, row by row.
Cost Rewrite(const Screen& before, Screen after) {
  Cost cost;
  for (size_t r = 0; r < after.size(); ++r) {
    auto& now = after[r];
    auto old = r < before.size() ? before[r] : std::vector<Cell>{};
    const size_t width = std::max(now.size(), old.size());
    now.resize(width), old.resize(width);
    size_t first = width, last = 0;
    for (size_t c = 0; c < width; ++c)
      if (!LookSame(now[c], old[c])) first = std::min(first, c), last = c;
    if (first == width) continue;
    size_t row_text = 0, runs = 0;
    const Cell* pen = nullptr;  // the colours the last cell that needed them was drawn in
    for (size_t c = first; c <= last; ++c) {
      row_text += now[c].text.size();
      if (pen == nullptr || !SamePen(now[c], *pen)) ++runs, pen = &now[c];
    }
    constexpr size_t kColourBytes = 8;  // "ESC[37;40m"-long at most per run of colour
    constexpr size_t kClearBytes = 3;   // "ESC[K"
    ++cost.rows;
    cost.text += row_text;
    cost.floor += row_text + MoveBytes(r + 1, first + 1) + runs * kColourBytes + kClearBytes;
  }
  return cost;
}

// BEFORE as the terminal shows it once the longest run of rows that AFTER holds SHIFT rows
// further up (1) or down (-1) is scrolled there, the row it opens left blank; nullopt if none.
std::optional<Screen> Scrolled(const Screen& before, const Screen& after, int shift) {
  size_t best_first = 0, best_length = 0;
  for (size_t r = 0; r < after.size();) {
    size_t length = 0;
    while (r + length < after.size() && static_cast<long>(r + length) + shift >= 0 &&
           SameRow(after, r + length, before, r + length + shift))
      ++length;
    if (length > best_length) best_first = r, best_length = length;
    r += length + 1;
  }
  if (best_length < 2) return std::nullopt;
  Screen scrolled = before;
  scrolled.resize(std::max(before.size(), after.size()));
  for (size_t r = best_first; r < best_first + best_length; ++r) scrolled[r] = before[r + shift];
  const size_t opened = shift > 0 ? best_first + best_length : best_first - 1;
  if (opened < scrolled.size()) scrolled[opened].assign(scrolled[opened].size(), Cell{});
  return scrolled;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: key_floor BEFORE AFTER\n");
    return 2;
  }
  const Screen before = ReadDump(argv[1]);
  const Screen after = ReadDump(argv[2]);
  // A scroll costs a scroll region, a cursor move, the scroll and the region's reset.
  constexpr size_t kScrollBytes = 8 + 8 + 3 + 3;
  Cost best = Rewrite(before, after);
  for (const int shift : {1, -1}) {
    const auto scrolled = Scrolled(before, after, shift);
    if (!scrolled) continue;
    Cost cost = Rewrite(*scrolled, after);
    cost.floor += kScrollBytes;
    if (cost.floor < best.floor) best = cost;
  }
  std::printf("text=%zu floor=%zu rows=%zu\n", best.text, best.floor, best.rows);
  return 0;
}
