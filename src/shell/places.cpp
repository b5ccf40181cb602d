#include "shell/places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "shell/shell_words.h"

namespace tarv::shell {

namespace fs = std::filesystem;

namespace {

// The kernel's bound on links followed in one path.
constexpr int kMaxLinks = 40;

// The next segment of `text` from `at` (repeated slashes count as one); `at` moves past it.
std::string_view next_segment(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '/') ++at;
  std::size_t start = at;
  while (at < text.size() && text[at] != '/') ++at;
  return text.substr(start, at - start);
}

}  // namespace

std::string with_climbs(std::string_view word) {
  if (word.find_first_of("*?[") == std::string_view::npos) return std::string(word);
  std::string out;
  std::size_t at = 0;
  while (at <= word.size()) {
    std::size_t slash = std::min(word.find('/', at), word.size());
    std::string_view part = word.substr(at, slash - at);
    out += climbing_segment(part) ? std::string_view("..") : part;
    if (slash < word.size()) out += '/';
    at = slash + 1;
  }
  return out;
}

namespace {

std::string without_trailing_slash(std::string text) {
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

void pop_segment(std::string& path) {
  auto slash = path.rfind('/');
  path.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
}

// Walks `rest` from `start` (canonical), resolving each existing link as the kernel would.
std::string walk(std::string cur, std::string rest, bool follow_last) {
  int links = 0;
  std::size_t at = 0;
  while (true) {
    std::string_view part = next_segment(rest, at);
    if (part.empty()) break;
    std::size_t after = at;
    bool slash_after = after < rest.size();
    std::string_view remaining = std::string_view(rest).substr(after);
    bool last = remaining.find_first_not_of('/') == std::string_view::npos;
    if (part == ".") continue;
    if (part == "..") {
      pop_segment(cur);
      continue;
    }
    std::string next = cur;
    if (!next.ends_with('/')) next += '/';
    next += part;
    if (last && !follow_last && !slash_after) {
      cur = std::move(next);
      break;
    }
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      // Not there: the rest is read by its text.
      std::string_view tail =
          remaining.substr(std::min(remaining.find_first_not_of('/'), remaining.size()));
      fs::path out = (fs::path(next) / fs::path(tail)).lexically_normal();
      return without_trailing_slash(out.string());
    }
    if (S_ISLNK(st.st_mode) && ++links <= kMaxLinks) {
      std::array<char, 4096> target{};
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
      if (n > 0) {
        std::string joined(target.data(), static_cast<std::size_t>(n));
        if (joined.starts_with('/')) cur = "/";
        joined += '/';
        joined += remaining;
        rest = std::move(joined);
        at = 0;
        continue;
      }
    }
    cur = std::move(next);
  }
  return cur;
}

}  // namespace

bool climbing_segment(std::string_view segment) {
  if (segment == "..") return true;
  // Only a pattern that starts with a literal "." may match "." or "..".
  return segment.size() >= 2 && segment[0] == '.' &&
         segment.find_first_of("*?[") != std::string_view::npos && glob_match(segment, "..");
}

bool reaches_any_folder(std::string_view word) {
  std::size_t at = 0;
  bool first = true;
  while (at < word.size()) {
    std::string_view part = next_segment(word, at);
    if (part.empty()) break;
    if (climbing_segment(part)) return true;
    if (part == ".") continue;
    if (first && part.find_first_not_of('*') == std::string_view::npos) return true;
    first = false;
  }
  // Nothing but "." and slashes: the folder itself.
  return first && !word.empty();
}

fs::path resolved_on_disk(const fs::path& path, bool follow_last) {
  return fs::path(walk("/", path.string(), follow_last));
}

bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Placer::Placer(fs::path workspace) : workspace_(std::move(workspace)) {}

const std::string& Placer::real_dir(const fs::path& dir) {
  auto it = real_dirs_.find(dir.native());
  if (it != real_dirs_.end()) return it->second;
  // The workspace root is canonical already, and so usually is the folder a call runs in.
  std::string real = dir == workspace_ ? dir.string() : walk("/", dir.string(), true);
  return real_dirs_.emplace(dir.native(), std::move(real)).first->second;
}

Reach Placer::reach(const fs::path& dir, std::string_view word, bool follow_last) {
  std::string key = dir.native();
  key += '\0';
  key += word;
  key += follow_last ? '1' : '0';
  if (auto it = reaches_.find(key); it != reaches_.end()) return it->second;
  Reach out;
  std::string text = with_climbs(word);
  bool absolute = word.starts_with('/');
  out.written = absolute ? fs::path(word) : dir / fs::path(word);
  out.lexical = fs::path(without_trailing_slash(
      (absolute ? fs::path(text) : dir / fs::path(text)).lexically_normal().string()));
  out.real =
      fs::path(absolute ? walk("/", text, follow_last) : walk(real_dir(dir), text, follow_last));
  out.inside = lies_under(out.lexical, workspace_) && lies_under(out.real, workspace_);
  reaches_.emplace(std::move(key), out);
  return out;
}

Place Placer::place(std::string_view word, const std::vector<fs::path>& dirs, bool follow_last,
                    bool unresolved) {
  Place out;
  if (unresolved || (dirs.empty() && !word.starts_with('/'))) {
    out.anywhere = reaches_any_folder(word);
    return out;
  }
  if (word.starts_with('/')) {
    out.reaches.push_back(reach(fs::path("/"), word, follow_last));
  } else {
    for (const fs::path& dir : dirs) out.reaches.push_back(reach(dir, word, follow_last));
  }
  bool all_inside =
      std::all_of(out.reaches.begin(), out.reaches.end(), [](const Reach& r) { return r.inside; });
  out.where = all_inside ? Place::Where::Inside : Place::Where::Outside;
  return out;
}

}  // namespace tarv::shell
